// Small controls of our own where Qt's differ from what the window needs.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// A progress bar from 0 to 100 in a one-pixel black border: white inside, the left part
// filled black, and the percentage centred over it in inverted colours.
class TGauge : public QWidget {
  Q_OBJECT
 public:
  explicit TGauge(QWidget* Parent = nullptr);

  int Progress() const { return Value; }
  // Clamps to 0..100 and redraws at once, and only when the percentage changes.
  void SetProgress(int Percent);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int Value = 0;
};

// One line of text that sizes itself to the text whenever it changes, keeping its left and top.
class TStaticText : public QLabel {
  Q_OBJECT
 public:
  TStaticText(const QString& Text, QWidget* Parent);
  void SetCaption(const QString& Text);
};

// A push button that Space and Enter press while it has the focus, and that is never the
// window's default button.
class TButton : public QPushButton {
  Q_OBJECT
 public:
  TButton(const QString& Caption, QWidget* Parent);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};
