<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Диск</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
</context>
<context>
    <name>TMain</name>
    <message>
        <source>Версия %1 для Linux на Qt 6.</source>
        <translation>Версия %1 для Linux на Qt 6.</translation>
    </message>
    <message>
        <source>Сонофлекс v08.2003</source>
        <translation>Сонофлекс v08.2003</translation>
    </message>
    <message>
        <source>Обращает звучание записи, ускоряет и замедляет его в 2–5 раз.</source>
        <translation>Обращает звучание записи, ускоряет и замедляет его в 2–5 раз.</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Исходный файл не открыт</source>
        <translation>Исходный файл не открыт</translation>
    </message>
    <message>
        <source>Открытие исходного файла</source>
        <translation>Открытие исходного файла</translation>
    </message>
    <message>
        <source>Исходный файл открыт</source>
        <translation>Исходный файл открыт</translation>
    </message>
    <message>
        <source>Сохранение результата</source>
        <translation>Сохранение результата</translation>
    </message>
    <message>
        <source>Результат сохранен</source>
        <translation>Результат сохранен</translation>
    </message>
    <message>
        <source>Обращение звучания</source>
        <translation>Обращение звучания</translation>
    </message>
    <message>
        <source>Обращение звучания выполнено</source>
        <translation>Обращение звучания выполнено</translation>
    </message>
    <message>
        <source>Ускорение звучания. 1-й этап из 2-х.</source>
        <translation>Ускорение звучания. 1-й этап из 2-х.</translation>
    </message>
    <message>
        <source>Ускорение звучания. 2-й этап из 2-х.</source>
        <translation>Ускорение звучания. 2-й этап из 2-х.</translation>
    </message>
    <message>
        <source>Ускорение звучания выполнено</source>
        <translation>Ускорение звучания выполнено</translation>
    </message>
    <message>
        <source>Замедление звучания. 1-й этап из 2-х.</source>
        <translation>Замедление звучания. 1-й этап из 2-х.</translation>
    </message>
    <message>
        <source>Замедление звучания. 2-й этап из 2-х.</source>
        <translation>Замедление звучания. 2-й этап из 2-х.</translation>
    </message>
    <message>
        <source>Замедление звучания выполнено</source>
        <translation>Замедление звучания выполнено</translation>
    </message>
    <message>
        <source>Клавиши: Ctrl+O — открыть файл, Ctrl+S — сохранить результат, Ctrl+Z — отменить, Ctrl+Shift+Z или Ctrl+Y — вернуть, Ctrl+Q или Ctrl+W — закрыть окно.</source>
        <translation>Клавиши: Ctrl+O — открыть файл, Ctrl+S — сохранить результат, Ctrl+Z — отменить, Ctrl+Shift+Z или Ctrl+Y — вернуть, Ctrl+Q или Ctrl+W — закрыть окно.</translation>
    </message>
    <message>
        <source>Отменить можно не всё: звуку для отмены не хватило места в %1 (%2)</source>
        <translation>Отменить можно не всё: звуку для отмены не хватило места в %1 (%2)</translation>
    </message>
    <message>
        <source>Отменить: %1</source>
        <translation>Отменить: %1</translation>
    </message>
    <message>
        <source>Вернуть: %1</source>
        <translation>Вернуть: %1</translation>
    </message>
    <message>
        <source>Отмена: %1</source>
        <translation>Отмена: %1</translation>
    </message>
    <message>
        <source>Отменено: %1</source>
        <translation>Отменено: %1</translation>
    </message>
    <message>
        <source>Возврат: %1</source>
        <translation>Возврат: %1</translation>
    </message>
    <message>
        <source>Возвращено: %1</source>
        <translation>Возвращено: %1</translation>
    </message>
    <message>
        <source>Изменение высоты тона</source>
        <translation>Изменение высоты тона</translation>
    </message>
    <message>
        <source>Изменение высоты тона: замена звука</source>
        <translation>Изменение высоты тона: замена звука</translation>
    </message>
    <message>
        <source>Изменение высоты тона выполнено</source>
        <translation>Изменение высоты тона выполнено</translation>
    </message>
    <message>
        <source>Изменение скорости</source>
        <translation>Изменение скорости</translation>
    </message>
    <message>
        <source>Изменение скорости: замена звука</source>
        <translation>Изменение скорости: замена звука</translation>
    </message>
    <message>
        <source>Изменение скорости выполнено</source>
        <translation>Изменение скорости выполнено</translation>
    </message>
    <message>
        <source>Изменение темпа</source>
        <translation>Изменение темпа</translation>
    </message>
    <message>
        <source>Изменение темпа: замена звука</source>
        <translation>Изменение темпа: замена звука</translation>
    </message>
    <message>
        <source>Изменение темпа выполнено</source>
        <translation>Изменение темпа выполнено</translation>
    </message>
    <message>
        <source>Открывает и сохраняет файлы WAVE, FLAC, Ogg Vorbis, Opus, MP3 и AIFF; переносит их названия, исполнителей, альбомы, даты, комментарии и номера дорожек.</source>
        <translation>Открывает и сохраняет файлы WAVE, FLAC, Ogg Vorbis, Opus, MP3 и AIFF; переносит их названия, исполнителей, альбомы, даты, комментарии и номера дорожек.</translation>
    </message>
    <message>
        <source>%1; обрезано отсчётов: %2 (вне пределов, которые хранит %3)</source>
        <translation>%1; обрезано отсчётов: %2 (вне пределов, которые хранит %3)</translation>
    </message>
    <message>
        <source>%1; обрезано отсчётов: %2 (вне пределов %3-битных целых отсчётов)</source>
        <translation>%1; обрезано отсчётов: %2 (вне пределов %3-битных целых отсчётов)</translation>
    </message>
    <message>
        <source>%1; звук передискретизирован с %2 Гц на %3 Гц: %4 не хранит %2 Гц</source>
        <translation>%1; звук передискретизирован с %2 Гц на %3 Гц: %4 не хранит %2 Гц</translation>
    </message>
    <message>
        <source>открытие файла %1</source>
        <translation>открытие файла %1</translation>
    </message>
    <message>
        <source>сохранение в файл %1</source>
        <translation>сохранение в файл %1</translation>
    </message>
    <message>
        <source>отмена шага «%1»</source>
        <translation>отмена шага «%1»</translation>
    </message>
    <message>
        <source>возврат шага «%1»</source>
        <translation>возврат шага «%1»</translation>
    </message>
    <message>
        <source>Остановлено: %1</source>
        <translation>Остановлено: %1</translation>
    </message>
    <message>
        <source>Не выполнено: %1 (%2)</source>
        <translation>Не выполнено: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Открыть исходный файл</source>
        <translation>Открыть исходный файл</translation>
    </message>
    <message>
        <source>Ускорить звучание в </source>
        <translation>Ускорить звучание в </translation>
    </message>
    <message>
        <source>Сохранить результат</source>
        <translation>Сохранить результат</translation>
    </message>
    <message>
        <source>Замедлить звучание в </source>
        <translation>Замедлить звучание в </translation>
    </message>
    <message>
        <source>Прогресс:</source>
        <translation>Прогресс:</translation>
    </message>
    <message>
        <source>Состояние:</source>
        <translation>Состояние:</translation>
    </message>
    <message>
        <source>раз</source>
        <translation>раз</translation>
    </message>
    <message>
        <source>Обратить звучание</source>
        <translation>Обратить звучание</translation>
    </message>
    <message>
        <source>Прогресс</source>
        <translation>Прогресс</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Во сколько раз замедлить звучание</source>
        <translation>Во сколько раз замедлить звучание</translation>
    </message>
    <message>
        <source>Во сколько раз ускорить звучание</source>
        <translation>Во сколько раз ускорить звучание</translation>
    </message>
    <message>
        <source>Открыть исходный файл (Ctrl+O)</source>
        <translation>Открыть исходный файл (Ctrl+O)</translation>
    </message>
    <message>
        <source>Сохранить результат (Ctrl+S)</source>
        <translation>Сохранить результат (Ctrl+S)</translation>
    </message>
    <message>
        <source>Прослушать</source>
        <translation>Прослушать</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Вернуть</source>
        <translation>Вернуть</translation>
    </message>
    <message>
        <source>Отменить (Ctrl+Z)</source>
        <translation>Отменить (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Вернуть (Ctrl+Shift+Z, Ctrl+Y)</source>
        <translation>Вернуть (Ctrl+Shift+Z, Ctrl+Y)</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Сохранить тембр</source>
        <translation>Сохранить тембр</translation>
    </message>
    <message>
        <source>Высота тона</source>
        <translation>Высота тона</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Темп</source>
        <translation>Темп</translation>
    </message>
    <message>
        <source>Звуковые файлы (%1)</source>
        <translation>Звуковые файлы (%1)</translation>
    </message>
    <message>
        <source>Повторять</source>
        <translation>Повторять</translation>
    </message>
    <message>
        <source>Повторять прослушиваемое (L)</source>
        <translation>Повторять прослушиваемое (L)</translation>
    </message>
    <message>
        <source>Щелчок: прослушать отсюда; перетаскивание или Shift+щелчок: выделить.
Пробел или Ctrl+Пробел: прослушать или остановить; Home, End, стрелки: курсор; Shift: выделение; Ctrl+A: выделить всё; Escape: снять выделение.
Колесо: прокрутка; Ctrl+колесо, Ctrl+плюс, Ctrl+минус: масштаб; Ctrl+0: весь звук</source>
        <translation>Щелчок: прослушать отсюда; перетаскивание или Shift+щелчок: выделить.
Пробел или Ctrl+Пробел: прослушать или остановить; Home, End, стрелки: курсор; Shift: выделение; Ctrl+A: выделить всё; Escape: снять выделение.
Колесо: прокрутка; Ctrl+колесо, Ctrl+плюс, Ctrl+минус: масштаб; Ctrl+0: весь звук</translation>
    </message>
    <message>
        <source>Прокрутка звуковой волны</source>
        <translation>Прокрутка звуковой волны</translation>
    </message>
    <message>
        <source>Длительность и формат</source>
        <translation>Длительность и формат</translation>
    </message>
    <message>
        <source>В звуке нет ни одного кадра</source>
        <translation>В звуке нет ни одного кадра</translation>
    </message>
    <message>
        <source>моно</source>
        <translation>моно</translation>
    </message>
    <message>
        <source>стерео</source>
        <translation>стерео</translation>
    </message>
    <message>
        <source>каналов: %1</source>
        <translation>каналов: %1</translation>
    </message>
    <message>
        <source>%1 бит, плавающая точка</source>
        <translation>%1 бит, плавающая точка</translation>
    </message>
    <message>
        <source>%1 бит</source>
        <translation>%1 бит</translation>
    </message>
    <message>
        <source>Длительность %1</source>
        <translation>Длительность %1</translation>
    </message>
    <message>
        <source>%1 Гц</source>
        <translation>%1 Гц</translation>
    </message>
    <message>
        <source>Позиция %1</source>
        <translation>Позиция %1</translation>
    </message>
    <message>
        <source>Выделено %1–%2</source>
        <translation>Выделено %1–%2</translation>
    </message>
    <message>
        <source>Имя файла не может состоять из одних пробелов</source>
        <translation>Имя файла не может состоять из одних пробелов</translation>
    </message>
    <message>
        <source>Остановить команду</source>
        <translation>Остановить команду</translation>
    </message>
    <message>
        <source>Недавние файлы</source>
        <translation>Недавние файлы</translation>
    </message>
    <message>
        <source>Остановить выполняемую команду, ничего не меняя (Escape)</source>
        <translation>Остановить выполняемую команду, ничего не меняя (Escape)</translation>
    </message>
    <message>
        <source>Открыть один из последних открытых или сохранённых файлов</source>
        <translation>Открыть один из последних открытых или сохранённых файлов</translation>
    </message>
    <message>
        <source>Сохранить изменения в файле «%1» перед закрытием?</source>
        <translation>Сохранить изменения в файле «%1» перед закрытием?</translation>
    </message>
    <message>
        <source>Если не сохранить, изменения будут потеряны.</source>
        <translation>Если не сохранить, изменения будут потеряны.</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TSoundPlayer</name>
    <message>
        <source>Звуковой сервер не принимает этот формат: каналов %1, %2 Гц</source>
        <translation>Звуковой сервер не принимает этот формат: каналов %1, %2 Гц</translation>
    </message>
    <message>
        <source>Звуковой сервер не смог начать воспроизведение</source>
        <translation>Звуковой сервер не смог начать воспроизведение</translation>
    </message>
    <message>
        <source>Нет звукового сервера или устройства вывода</source>
        <translation>Нет звукового сервера или устройства вывода</translation>
    </message>
    <message>
        <source>В звуке нет ни одного кадра</source>
        <translation>В звуке нет ни одного кадра</translation>
    </message>
</context>
<context>
    <name>TSpinEdit</name>
    <message>
        <source>Больше на 1</source>
        <translation>Больше на 1</translation>
    </message>
    <message>
        <source>Меньше на 1</source>
        <translation>Меньше на 1</translation>
    </message>
</context>
<context>
    <name>TTimeRuler</name>
    <message>
        <source>Шкала времени</source>
        <translation>Шкала времени</translation>
    </message>
</context>
<context>
    <name>TWaveform</name>
    <message>
        <source>Звуковая волна</source>
        <translation>Звуковая волна</translation>
    </message>
    <message>
        <source>Длительность %1 (кадров: %2), каналов: %3; курсор %4 (кадр %5)</source>
        <translation>Длительность %1 (кадров: %2), каналов: %3; курсор %4 (кадр %5)</translation>
    </message>
    <message>
        <source>выделено с %1 по %2 (кадры %3–%4)</source>
        <translation>выделено с %1 по %2 (кадры %3–%4)</translation>
    </message>
    <message>
        <source>ничего не выделено</source>
        <translation>ничего не выделено</translation>
    </message>
</context>
</TS>
