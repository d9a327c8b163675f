<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>TMain</name>
    <message>
        <source>Версия %1 для Linux на Qt 6.</source>
        <translation>Version %1 for Linux on Qt 6.</translation>
    </message>
    <message>
        <source>Сонофлекс v08.2003</source>
        <translation>Sonoflex v08.2003</translation>
    </message>
    <message>
        <source>Обращает звучание записи, ускоряет и замедляет его в 2–5 раз.</source>
        <translation>Reverses a recorded sound, speeds it up and slows it down 2 to 5 times.</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Исходный файл не открыт</source>
        <translation>No sound file open</translation>
    </message>
    <message>
        <source>Открытие исходного файла</source>
        <translation>Opening the sound file</translation>
    </message>
    <message>
        <source>Исходный файл открыт</source>
        <translation>Sound file open</translation>
    </message>
    <message>
        <source>Сохранение результата</source>
        <translation>Saving the result</translation>
    </message>
    <message>
        <source>Результат сохранен</source>
        <translation>Result saved</translation>
    </message>
    <message>
        <source>Обращение звучания</source>
        <translation>Reversing the sound</translation>
    </message>
    <message>
        <source>Обращение звучания выполнено</source>
        <translation>Sound reversed</translation>
    </message>
    <message>
        <source>Ускорение звучания. 1-й этап из 2-х.</source>
        <translation>Speeding up. Stage 1 of 2.</translation>
    </message>
    <message>
        <source>Ускорение звучания. 2-й этап из 2-х.</source>
        <translation>Speeding up. Stage 2 of 2.</translation>
    </message>
    <message>
        <source>Ускорение звучания выполнено</source>
        <translation>Sound sped up</translation>
    </message>
    <message>
        <source>Замедление звучания. 1-й этап из 2-х.</source>
        <translation>Slowing down. Stage 1 of 2.</translation>
    </message>
    <message>
        <source>Замедление звучания. 2-й этап из 2-х.</source>
        <translation>Slowing down. Stage 2 of 2.</translation>
    </message>
    <message>
        <source>Замедление звучания выполнено</source>
        <translation>Sound slowed down</translation>
    </message>
    <message>
        <source>Клавиши: Ctrl+O — открыть файл, Ctrl+S — сохранить результат, Ctrl+Z — отменить, Ctrl+Shift+Z или Ctrl+Y — вернуть, Ctrl+Q или Ctrl+W — закрыть окно.</source>
        <translation>Keys: Ctrl+O opens a file, Ctrl+S saves the result, Ctrl+Z undoes, Ctrl+Shift+Z or Ctrl+Y redoes, Ctrl+Q or Ctrl+W closes the window.</translation>
    </message>
    <message>
        <source>Отменить можно не всё: звуку для отмены не хватило места в %1 (%2)</source>
        <translation>Not every step can be undone: the sound to undo with found no room in %1 (%2)</translation>
    </message>
    <message>
        <source>Отменить: %1</source>
        <translation>Undo: %1</translation>
    </message>
    <message>
        <source>Вернуть: %1</source>
        <translation>Redo: %1</translation>
    </message>
    <message>
        <source>Отмена: %1</source>
        <translation>Undoing: %1</translation>
    </message>
    <message>
        <source>Отменено: %1</source>
        <translation>Undone: %1</translation>
    </message>
    <message>
        <source>Возврат: %1</source>
        <translation>Redoing: %1</translation>
    </message>
    <message>
        <source>Возвращено: %1</source>
        <translation>Redone: %1</translation>
    </message>
    <message>
        <source>Изменение высоты тона</source>
        <translation>Changing the pitch</translation>
    </message>
    <message>
        <source>Изменение высоты тона: замена звука</source>
        <translation>Changing the pitch: placing the sound</translation>
    </message>
    <message>
        <source>Изменение высоты тона выполнено</source>
        <translation>Pitch changed</translation>
    </message>
    <message>
        <source>Изменение скорости</source>
        <translation>Changing the speed</translation>
    </message>
    <message>
        <source>Изменение скорости: замена звука</source>
        <translation>Changing the speed: placing the sound</translation>
    </message>
    <message>
        <source>Изменение скорости выполнено</source>
        <translation>Speed changed</translation>
    </message>
    <message>
        <source>Изменение темпа</source>
        <translation>Changing the tempo</translation>
    </message>
    <message>
        <source>Изменение темпа: замена звука</source>
        <translation>Changing the tempo: placing the sound</translation>
    </message>
    <message>
        <source>Изменение темпа выполнено</source>
        <translation>Tempo changed</translation>
    </message>
    <message>
        <source>Открывает и сохраняет файлы WAVE, FLAC, Ogg Vorbis, Opus, MP3 и AIFF; переносит их названия, исполнителей, альбомы, даты, комментарии и номера дорожек.</source>
        <translation>Opens and saves WAVE, FLAC, Ogg Vorbis, Opus, MP3 and AIFF files, carrying over their titles, artists, albums, dates, comments and track numbers.</translation>
    </message>
    <message>
        <source>%1; обрезано отсчётов: %2 (вне пределов, которые хранит %3)</source>
        <translation>%1; clipped samples: %2 (outside what %3 holds)</translation>
    </message>
    <message>
        <source>%1; обрезано отсчётов: %2 (вне пределов %3-битных целых отсчётов)</source>
        <translation>%1; clipped samples: %2 (outside what %3-bit integers hold)</translation>
    </message>
    <message>
        <source>%1; звук передискретизирован с %2 Гц на %3 Гц: %4 не хранит %2 Гц</source>
        <translation>%1; resampled from %2 Hz to %3 Hz, as %4 does not hold %2 Hz</translation>
    </message>
    <message>
        <source>открытие файла %1</source>
        <translation>opening %1</translation>
    </message>
    <message>
        <source>сохранение в файл %1</source>
        <translation>saving to %1</translation>
    </message>
    <message>
        <source>отмена шага «%1»</source>
        <translation>undo of “%1”</translation>
    </message>
    <message>
        <source>возврат шага «%1»</source>
        <translation>redo of “%1”</translation>
    </message>
    <message>
        <source>Остановлено: %1</source>
        <translation>Stopped: %1</translation>
    </message>
    <message>
        <source>Не выполнено: %1 (%2)</source>
        <translation>Not done: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Открыть исходный файл</source>
        <translation>Open sound file</translation>
    </message>
    <message>
        <source>Ускорить звучание в </source>
        <translation>Speed up by </translation>
    </message>
    <message>
        <source>Сохранить результат</source>
        <translation>Save result</translation>
    </message>
    <message>
        <source>Замедлить звучание в </source>
        <translation>Slow down by </translation>
    </message>
    <message>
        <source>Прогресс:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>Состояние:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>раз</source>
        <translation>times</translation>
    </message>
    <message>
        <source>Обратить звучание</source>
        <translation>Reverse sound</translation>
    </message>
    <message>
        <source>Прогресс</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Во сколько раз замедлить звучание</source>
        <translation>Slow-down factor</translation>
    </message>
    <message>
        <source>Во сколько раз ускорить звучание</source>
        <translation>Speed-up factor</translation>
    </message>
    <message>
        <source>Открыть исходный файл (Ctrl+O)</source>
        <translation>Open sound file (Ctrl+O)</translation>
    </message>
    <message>
        <source>Сохранить результат (Ctrl+S)</source>
        <translation>Save result (Ctrl+S)</translation>
    </message>
    <message>
        <source>Прослушать</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Вернуть</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Отменить (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Вернуть (Ctrl+Shift+Z, Ctrl+Y)</source>
        <translation>Redo (Ctrl+Shift+Z, Ctrl+Y)</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Сохранить тембр</source>
        <translation>Keep the timbre</translation>
    </message>
    <message>
        <source>Высота тона</source>
        <translation>Pitch</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Темп</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Звуковые файлы (%1)</source>
        <translation>Sound files (%1)</translation>
    </message>
    <message>
        <source>Повторять</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Повторять прослушиваемое (L)</source>
        <translation>Repeat what plays (L)</translation>
    </message>
    <message>
        <source>Щелчок: прослушать отсюда; перетаскивание или Shift+щелчок: выделить.
Пробел или Ctrl+Пробел: прослушать или остановить; Home, End, стрелки: курсор; Shift: выделение; Ctrl+A: выделить всё; Escape: снять выделение.
Колесо: прокрутка; Ctrl+колесо, Ctrl+плюс, Ctrl+минус: масштаб; Ctrl+0: весь звук</source>
        <translation>Click: play from here; drag or Shift+click: select.
Space or Ctrl+Space: play or stop; Home, End, arrows: cursor; Shift: selection; Ctrl+A: select all; Escape: select nothing.
Wheel: scroll; Ctrl+wheel, Ctrl+plus, Ctrl+minus: zoom; Ctrl+0: whole sound</translation>
    </message>
    <message>
        <source>Прокрутка звуковой волны</source>
        <translation>Waveform scroll</translation>
    </message>
    <message>
        <source>Длительность и формат</source>
        <translation>Length and format</translation>
    </message>
    <message>
        <source>В звуке нет ни одного кадра</source>
        <translation>The sound has no frames</translation>
    </message>
    <message>
        <source>моно</source>
        <translation>mono</translation>
    </message>
    <message>
        <source>стерео</source>
        <translation>stereo</translation>
    </message>
    <message>
        <source>каналов: %1</source>
        <translation>%1 channels</translation>
    </message>
    <message>
        <source>%1 бит, плавающая точка</source>
        <translation>%1-bit float</translation>
    </message>
    <message>
        <source>%1 бит</source>
        <translation>%1-bit</translation>
    </message>
    <message>
        <source>Длительность %1</source>
        <translation>Length %1</translation>
    </message>
    <message>
        <source>%1 Гц</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Позиция %1</source>
        <translation>Position %1</translation>
    </message>
    <message>
        <source>Выделено %1–%2</source>
        <translation>Selected %1–%2</translation>
    </message>
    <message>
        <source>Имя файла не может состоять из одних пробелов</source>
        <translation>A file name cannot be only spaces</translation>
    </message>
    <message>
        <source>Остановить команду</source>
        <translation>Stop command</translation>
    </message>
    <message>
        <source>Недавние файлы</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Остановить выполняемую команду, ничего не меняя (Escape)</source>
        <translation>Stop the running command, changing nothing (Escape)</translation>
    </message>
    <message>
        <source>Открыть один из последних открытых или сохранённых файлов</source>
        <translation>Open one of the files opened or saved last</translation>
    </message>
    <message>
        <source>Сохранить изменения в файле «%1» перед закрытием?</source>
        <translation>Save the changes to “%1” before closing?</translation>
    </message>
    <message>
        <source>Если не сохранить, изменения будут потеряны.</source>
        <translation>If you don&apos;t save, the changes will be lost.</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TSoundPlayer</name>
    <message>
        <source>Звуковой сервер не принимает этот формат: каналов %1, %2 Гц</source>
        <translation>The sound server does not take this format (channels: %1, rate: %2 Hz)</translation>
    </message>
    <message>
        <source>Звуковой сервер не смог начать воспроизведение</source>
        <translation>The sound server could not start playback</translation>
    </message>
    <message>
        <source>Нет звукового сервера или устройства вывода</source>
        <translation>No sound server or output device</translation>
    </message>
    <message>
        <source>В звуке нет ни одного кадра</source>
        <translation>The sound has no frames to play</translation>
    </message>
</context>
<context>
    <name>TSpinEdit</name>
    <message>
        <source>Больше на 1</source>
        <translation>One more</translation>
    </message>
    <message>
        <source>Меньше на 1</source>
        <translation>One less</translation>
    </message>
</context>
<context>
    <name>TTimeRuler</name>
    <message>
        <source>Шкала времени</source>
        <translation>Time ruler</translation>
    </message>
</context>
<context>
    <name>TWaveform</name>
    <message>
        <source>Звуковая волна</source>
        <translation>Waveform</translation>
    </message>
    <message>
        <source>Длительность %1 (кадров: %2), каналов: %3; курсор %4 (кадр %5)</source>
        <translation>Length %1 (%2 frames), %3 channels; cursor %4 (frame %5)</translation>
    </message>
    <message>
        <source>выделено с %1 по %2 (кадры %3–%4)</source>
        <translation>selected from %1 to %2 (frames %3–%4)</translation>
    </message>
    <message>
        <source>ничего не выделено</source>
        <translation>nothing selected</translation>
    </message>
</context>
</TS>
