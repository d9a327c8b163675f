// Small controls of our own where Qt's differ from what the window needs.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class QToolButton;

// Tells assistive technology (through the platform's accessibility bridge) what the controls of
// our own are: the factor fields as spin boxes, the gauge as a progress bar with its value, the
// status line as a status. Once per program; later calls do nothing.
void InstallAccessibleControls();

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

// One line of text that sizes itself to the text whenever it changes, keeping its left and top;
// a layout gives it that size and no other.
class TStaticText : public QLabel {
  Q_OBJECT
 public:
  TStaticText(const QString& Text, QWidget* Parent);
  void SetCaption(const QString& Text);
  // The size it has until its caption changes: Designed, widened to the right where the text
  // needs more (a translation may be longer than the designed text).
  void SetDesignedSize(QSize Designed);

  QSize sizeHint() const override { return Extent; }

 private:
  void TakeSize(QSize Size);

  QSize Extent;
};

// The status line: a static text in bold that assistive technology knows as a status.
class TStatusText : public TStaticText {
  Q_OBJECT
 public:
  TStatusText(const QString& Text, QWidget* Parent);
};

// A push button that Space, Return and the keypad's Enter press while it has the focus, and
// that is never the window's default button.
class TButton : public QPushButton {
  Q_OBJECT
 public:
  TButton(const QString& Caption, QWidget* Parent);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

// A whole number from 2 to 5 in an edit field with up and down arrow buttons. Typed characters
// other than digits, "+", "-", the decimal separator and control keys are refused (Enter too),
// and Refused is emitted for the beep; pasted text is taken as it is. The arrows and the Up and
// Down keys step by 1 within the range; a held arrow repeats after 400 ms, then every 100 ms.
// When the focus leaves the field, a number out of range is brought into it; any other text
// stays.
class TSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int MinValue = 2, MaxValue = 5;

  explicit TSpinEdit(QWidget* Parent = nullptr);

  // The number shown, not clamped, or MinValue when the text is no number.
  int Value() const;
  // Shows Number clamped into the range.
  void SetValue(int Number);

  QToolButton* UpButton() const { return Up; }
  QToolButton* DownButton() const { return Down; }

 signals:
  void Refused();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void Step(int By);
  bool Typeable(QChar Character) const;

  QToolButton* Up;
  QToolButton* Down;
  int WheelAngle = 0;
};
