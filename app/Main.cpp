#include "app/Main.h"

#include <new>
#include <stdexcept>

#include "messages/ErrorText.h"
#include "sonoflex/Version.h"
#include "sound/Errors.h"
#include "transform/Transforms.h"
#include "wave/PCM_Format.h"

const char* const AboutText =
    "Сонофлекс v08.2003"
    "\r\rОбращает звучание записи, ускоряет и замедляет его в 2–5 раз."
    "\r\rОткрывает и сохраняет файлы WAVE с целыми отсчётами PCM, 8–32 бит, любое число каналов."
    "\r\rВерсия " SONOFLEX_VERSION " для Linux на Qt 6.";

std::string ErrorReportText(const std::string& Message) {
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

namespace {

// The reasons are written to follow a colon ("message: reason"); on a line of their own they
// begin a sentence. Only ASCII and Russian letters begin one.
std::string Capitalized(std::string Text) {
  auto Byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  if (Text.empty()) return Text;
  if (Byte(0) >= 'a' && Byte(0) <= 'z') {
    Text[0] = static_cast<char>(Byte(0) - 'a' + 'A');
  } else if (Text.size() >= 2 && Byte(0) == 0xD0 && Byte(1) >= 0xB0 && Byte(1) <= 0xBF) {
    Text[1] = static_cast<char>(Byte(1) - 0x20);  // а..п
  } else if (Text.size() >= 2 && Byte(0) == 0xD1 && Byte(1) >= 0x80 && Byte(1) <= 0x8F) {
    Text[0] = static_cast<char>(0xD0);  // р..я
    Text[1] = static_cast<char>(Byte(1) + 0x20);
  } else if (Text.size() >= 2 && Byte(0) == 0xD1 && Byte(1) == 0x91) {
    Text[0] = static_cast<char>(0xD0);  // ё
    Text[1] = static_cast<char>(0x81);
  }
  return Text;
}

}  // namespace

std::string ErrorReportText(const TError& Error) {
  std::string Text = ErrorReportText(ErrorMessage(Error, TLanguage::Russian));
  const std::string Reason = ErrorReason(Error, TLanguage::Russian);
  if (!Reason.empty()) Text.append(1, '\r').append(ErrorReportText(Capitalized(Reason)));
  return Text;
}

void TMain::Run(const std::function<void()>& Command) {
  if (Busy) return;
  Busy = true;
  Window.SetCommandsEnabled(false);
  try {
    Command();
  } catch (const ESonoflexError& e) {
    Window.MessageBox(ErrorReportText(e.Error), "Sonoflex", TBoxIcon::Stop);
  } catch (const std::bad_alloc&) {
    Window.MessageBox(ErrorReportText("Out of memory"), "Sonoflex", TBoxIcon::Stop);
  } catch (const std::exception& e) {
    Window.MessageBox(ErrorReportText(e.what()), "Sonoflex", TBoxIcon::Stop);
  }
  WorkSound.Data = {};  // scratch only: released after every command, failed ones included
  Window.SetCommandsEnabled(true);
  Busy = false;
}

bool TMain::SoundOpened() {
  if (Window.StatusText() != StatusText::NotOpened) return true;
  Window.MessageBox(StatusText::NotOpened, "Ошибка", TBoxIcon::None);
  return false;
}

void TMain::Finish(const char* Status) {
  Window.SetStatusText(Status);
  Window.Beep();
  Window.SetProgress(0);
}

void TMain::OpenButtonClick() {
  Run([this] {
    if (const auto Chosen = Window.ChooseFileToRead()) Open(*Chosen);
  });
}

void TMain::OpenFile(const std::string& Path) {
  Run([this, &Path] { Open(Path); });
}

void TMain::Open(const std::string& Path) {
  FileName = Path;
  // A failed open changes nothing, the status line included, so an unopened program stays
  // unopened and the sound commands keep refusing to run.
  const std::string Before = Window.StatusText();
  Window.SetStatusText(StatusText::Opening);
  try {
    TPCMFile::CreateFromFile(FileName, &Window).ReadSound(Sound, Window);
  } catch (...) {
    Window.SetStatusText(Before);
    throw;
  }
  Finish(StatusText::Opened);
}

void TMain::SaveButtonClick() {
  Run([this] {
    if (!SoundOpened()) return;
    const auto Chosen = Window.ChooseFileToWrite();
    if (!Chosen) return;
    FileName = *Chosen;
    Window.SetStatusText(StatusText::Saving);
    TPCMFile::CreateFromSound(FileName, Sound, Window);
    Finish(StatusText::Saved);
  });
}

void TMain::AboutButtonClick() {
  Run([this] { Window.MessageBox(AboutText, "About", TBoxIcon::None); });
}

void TMain::InsideOutButtonClick() {
  Run([this] {
    if (!SoundOpened()) return;
    FrameCount(Sound);  // a sound that was never loaded is refused before the status changes
    Window.SetStatusText(StatusText::Reversing);
    Reverse(Sound, Window);
    Finish(StatusText::Reversed);
  });
}

void TMain::RunInStages(int (IMainWindow::*Factor)() const, TStagedTransform Transform,
                        const char* Stage1, const char* Stage2, const char* Done) {
  Run([=, this] {
    if (!SoundOpened()) return;
    const int Value = (Window.*Factor)();
    const auto K = static_cast<unsigned>(Value < 0 ? 0 : Value);
    Transform.Check(Sound, K);  // refuses before anything changes, a result too large included
    Window.SetStatusText(Stage1);
    WorkSound = Transform.Build(Sound, K, Window);
    Window.SetStatusText(Stage2);
    // The finished work buffer becomes the sound: a move, not a copy of every byte.
    Sound.Data = std::move(WorkSound.Data);
    Finish(Done);
  });
}

void TMain::FastButtonClick() {
  RunInStages(&IMainWindow::FastFactor, {SpeedUpSize, SpeedUp}, StatusText::SpeedUp1,
              StatusText::SpeedUp2, StatusText::SpedUp);
}

void TMain::SlowButtonClick() {
  RunInStages(&IMainWindow::SlowFactor, {SlowDownSize, SlowDown}, StatusText::SlowDown1,
              StatusText::SlowDown2, StatusText::SlowedDown);
}
