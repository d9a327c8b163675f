// A recording stand-in for the main window, for driving the commands without Qt.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Main.h"

class TFakeWindow final : public IMainWindow {
 public:
  std::string Status = StatusText::NotOpened;
  int Fast = 2, Slow = 2;
  TLanguage Lang = TLanguage::Russian;
  // What the dialogs answer, in turn; an empty queue cancels.
  std::deque<std::optional<std::string>> ReadAnswers, WriteAnswers;
  // Everything but the gauge and the pump, in order: "status ...", "beep", "box Caption: Text",
  // "stop-box Caption: Text", "open dialog", "save dialog", "disabled", "enabled".
  std::vector<std::string> Log;
  std::vector<int> Progress;
  // The sound's changes as the window hears of them: "will change", "changed" or "reversed".
  std::vector<std::string> SoundLog;
  int Pumps = 0;
  std::function<void()> OnPump;  // runs inside the pump, as a button press would
  std::function<void()> OnBox;   // runs when a box is shown, once it is logged

  std::string StatusText() const override { return Status; }
  void SetStatusText(const std::string& Text) override {
    Status = Text;
    Log.push_back("status " + Text);
  }
  void SetProgress(int Percent) override { Progress.push_back(Percent); }
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
  }
  TLanguage Language() const override { return Lang; }
  // The designed texts as they are: what a Russian window shows.
  std::string Translated(const char* Text) const override { return Text; }
  TFactor Factor(const TOperationInfo& Operation) const override {
    return std::string_view(Operation.FactorField) == "FastSpinEdit" ? Fast : Slow;
  }
  std::optional<std::string> ChooseFileToRead() override {
    Log.push_back("open dialog");
    return Next(ReadAnswers);
  }
  std::optional<std::string> ChooseFileToWrite() override {
    Log.push_back("save dialog");
    return Next(WriteAnswers);
  }
  void MessageBox(const std::string& Text, const std::string& Caption, TBoxIcon Icon) override {
    Log.push_back((Icon == TBoxIcon::Stop ? "stop-box " : "box ") + Caption + ": " + Text);
    if (OnBox) OnBox();
  }
  void Beep() override { Log.push_back("beep"); }
  void SetCommandsEnabled(bool Enabled) override {
    Log.push_back(Enabled ? "enabled" : "disabled");
  }
  void SoundWillChange() override { SoundLog.push_back("will change"); }
  void SoundChanged(bool Reversed) override {
    SoundLog.push_back(Reversed ? "reversed" : "changed");
  }

  // The log without the enable/disable bracket every command has.
  std::vector<std::string> Events() const {
    std::vector<std::string> v;
    for (const auto& e : Log) {
      if (e != "enabled" && e != "disabled") v.push_back(e);
    }
    return v;
  }
  void Clear() {
    Log.clear();
    Progress.clear();
    SoundLog.clear();
  }

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& Answers) {
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
  }
};
