// Open + reverse + save of one file through the window on the offscreen platform, as a user
// does it: button presses and the real file dialogs. Prints each command's time (from the
// dialog's acceptance, or the press, to the command's end) and the longest gap between two
// event pumps inside a command.  window_bench INPUT OUTPUT
// With --gauge, runs open, reverse, speed-up 2 and slow-down 5 (on the opened sound again) and
// prints how long each command's gauge stayed at 0% (a gauge that sits there while memory is
// being prepared tells the user nothing) and when it first moved.  window_bench --gauge INPUT
// With --slow K, opens INPUT and prints the time of one slow-down K, from the press to the
// command's end, the process's peak memory after it, and the time of the open.
//   window_bench --slow K INPUT
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"

namespace {

using TClock = std::chrono::steady_clock;

class TBenchForm : public TMainForm {
 public:
  std::vector<TClock::time_point> Pumps;
  std::vector<std::pair<TClock::time_point, int>> Shown;  // each percentage the gauge was given
  void ProcessMessages() override {
    Pumps.push_back(TClock::now());
    TMainForm::ProcessMessages();
  }
  // A box would wait for a press that never comes: the run ends with its text instead.
  void MessageBox(const std::string& Text, const std::string& Caption, TBoxIcon Icon) override {
    (void)Icon;
    std::fprintf(stderr, "window_bench: the window shows \"%s\": %s\n", Caption.c_str(),
                 Text.c_str());
    std::exit(1);
  }
  void SetProgress(int Percent) override {
    Shown.emplace_back(TClock::now(), Percent);
    TMainForm::SetProgress(Percent);
  }
};

struct TRun {
  double Seconds = 0, LongestGapMs = 0, AtZeroSeconds = 0;
  double FirstStepSeconds = 0;  // until the gauge first left 0%
};

// Times one command: Start() begins the clock (a dialog's acceptance, or the press itself).
TRun Time(TBenchForm& Form, QPushButton* Button, const QString& DialogPath) {
  TClock::time_point Start = TClock::now();
  if (!DialogPath.isEmpty()) {
    auto* Poll = new QTimer;
    Poll->setInterval(5);
    // A name typed while the dialog still lists its folder can be taken as one in that folder:
    // the typing waits a moment, as a person's does (the clock starts at Enter).
    auto Seen = std::make_shared<int>(0);
    QObject::connect(Poll, &QTimer::timeout, [&Form, &Start, Poll, DialogPath, Seen] {
      auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!Dialog || !Dialog->isVisible() || ++*Seen < 40) return;
      Poll->stop();
      Poll->deleteLater();
      auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
      // The name typed in its folder, as a person picks a file.
      Dialog->setDirectory(QFileInfo(DialogPath).absolutePath());
      Edit->setText(QFileInfo(DialogPath).fileName());
      Form.Pumps.clear();
      Form.Shown.clear();
      Start = TClock::now();
      QTest::keyClick(Edit, Qt::Key_Return);
    });
    Poll->start();
  }
  Form.Pumps.clear();
  Form.Shown.clear();
  QTest::mouseClick(Button, Qt::LeftButton);
  const TClock::time_point End = TClock::now();
  TRun Run;
  Run.Seconds = std::chrono::duration<double>(End - Start).count();
  TClock::time_point Previous = Start;
  Form.Pumps.push_back(End);
  for (const auto& t : Form.Pumps) {
    Run.LongestGapMs =
        std::max(Run.LongestGapMs, std::chrono::duration<double, std::milli>(t - Previous).count());
    Previous = t;
  }
  // The gauge starts every command at 0%.
  int Level = 0;
  Previous = Start;
  Form.Shown.emplace_back(End, 0);
  Run.FirstStepSeconds = Run.Seconds;
  for (const auto& [t, Percent] : Form.Shown) {
    if (Percent > 0 && Run.FirstStepSeconds == Run.Seconds) {
      Run.FirstStepSeconds = std::chrono::duration<double>(t - Start).count();
    }
    if (Level <= 0) Run.AtZeroSeconds += std::chrono::duration<double>(t - Previous).count();
    Previous = t;
    Level = Percent;
  }
  return Run;
}

// From the end of a command until the waveform shows the sound it left: its summary made on
// the worker, then the strip painted (which works out its columns), so that the next command's
// time holds none of it.
double PictureMs(TBenchForm& Form) {
  const TClock::time_point Start = TClock::now();
  while (!Form.Waveform->PictureReady()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  Form.Waveform->repaint();
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

void PrintGauge(const char* Name, const TRun& Run) {
  std::printf("gauge %s %.3f s, at 0%% %.3f s = %.1f%%\n", Name, Run.Seconds, Run.AtZeroSeconds,
              100 * Run.AtZeroSeconds / Run.Seconds);
  std::printf("first-step %s %.3f s, first step at %.3f s = %.1f%%\n", Name, Run.Seconds,
              Run.FirstStepSeconds, 100 * Run.FirstStepSeconds / Run.Seconds);
}

int GaugeRuns(const QString& Input) {
  TBenchForm Form;
  Form.show();
  const TRun Open = Time(Form, Form.OpenButton, Input);
  const double OpenPicture = PictureMs(Form);
  const TRun Reverse = Time(Form, Form.InsideOutButton, {});
  const double ReversePicture = PictureMs(Form);
  const TRun Fast = Time(Form, Form.FastButton, {});
  const double FastPicture = PictureMs(Form);
  Time(Form, Form.OpenButton, Input);
  PictureMs(Form);
  Form.SlowSpinEdit->SetValue(5);
  const TRun Slow = Time(Form, Form.SlowButton, {});
  const double SlowPicture = PictureMs(Form);
  if (Form.StatusText() != FindOperation("slow-down")->Status.Done ||
      Form.Commands().Sound.Data.empty()) {
    std::fprintf(stderr, "window_bench: the window says \"%s\"\n", Form.StatusText().c_str());
    return 1;
  }
  PrintGauge("open", Open);
  PrintGauge("reverse", Reverse);
  PrintGauge("speed-up-2", Fast);
  PrintGauge("slow-down-5", Slow);
  std::printf("picture after open %.1f ms\npicture after reverse %.1f ms\n", OpenPicture,
              ReversePicture);
  std::printf("picture after speed-up-2 %.1f ms\npicture after slow-down-5 %.1f ms\n", FastPicture,
              SlowPicture);
  return 0;
}

int SlowRun(int K, const QString& Input) {
  TBenchForm Form;
  Form.show();
  // Opened as a file named on the command line is: the dialog is not what is measured here.
  const TClock::time_point Start = TClock::now();
  Form.Commands().OpenFile(Input.toStdString());
  const double Open = std::chrono::duration<double>(TClock::now() - Start).count();
  Form.SlowSpinEdit->SetValue(K);
  const TRun Slow = Time(Form, Form.SlowButton, {});
  if (Form.StatusText() != FindOperation("slow-down")->Status.Done ||
      Form.Commands().Sound.Data.empty()) {
    std::fprintf(stderr, "window_bench: the window says \"%s\"\n", Form.StatusText().c_str());
    return 1;
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("slow-down %d %.3f s, peak %.1f MB (longest pump gap %.1f ms; open %.3f s)\n", K,
              Slow.Seconds, Usage.ru_maxrss / 1024.0, Slow.LongestGapMs, Open);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  // Whole paths: a dialog takes a relative name in the folder it shows, not in ours.
  const auto Whole = [](const char* Path) { return QFileInfo(Path).absoluteFilePath(); };
  if (argc == 3 && std::strcmp(argv[1], "--gauge") == 0) return GaugeRuns(Whole(argv[2]));
  if (argc == 4 && std::strcmp(argv[1], "--slow") == 0) {
    return SlowRun(std::atoi(argv[2]), Whole(argv[3]));
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: window_bench INPUT OUTPUT | window_bench --gauge INPUT | "
                 "window_bench --slow K INPUT\n");
    return 2;
  }
  const QString Input = Whole(argv[1]), Output = Whole(argv[2]);
  QFile::remove(Output);  // else the save dialog stops to ask about replacing it
  TBenchForm Form;
  Form.show();
  const TRun Open = Time(Form, Form.OpenButton, Input);
  const TRun Reverse = Time(Form, Form.InsideOutButton, {});
  const TRun Save = Time(Form, Form.SaveButton, Output);
  if (Form.StatusText() != StatusText::Saved) {
    std::fprintf(stderr, "window_bench: the window says \"%s\"\n", Form.StatusText().c_str());
    return 1;
  }
  std::printf("open %.3f s (longest pump gap %.1f ms)\n", Open.Seconds, Open.LongestGapMs);
  std::printf("reverse %.3f s (longest pump gap %.1f ms)\n", Reverse.Seconds, Reverse.LongestGapMs);
  std::printf("save %.3f s (longest pump gap %.1f ms)\n", Save.Seconds, Save.LongestGapMs);
  std::printf("total %.3f s, longest pump gap %.1f ms\n",
              Open.Seconds + Reverse.Seconds + Save.Seconds,
              std::max({Open.LongestGapMs, Reverse.LongestGapMs, Save.LongestGapMs}));
  return 0;
}
