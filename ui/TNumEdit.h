// A one-line edit for one number with a fixed count of decimal places.
// Focused, it shows the plain number and filters every typed character
// (pasted text is not filtered); leaving it rewrites the text as the number
// Value reads from it; unfocused, it paints the number formatted (optionally
// with thousands separators). The value lives only in the text: reading
// Value parses it.
#pragma once

#include <QChar>
#include <QLineEdit>
#include <QString>
#include <functional>

namespace recall::ui {

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE setShowSeparator)
    Q_PROPERTY(double Value READ Value WRITE setValue)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TNumEdit(QWidget *parent = nullptr);
    ~TNumEdit() override;

    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);
    int Decimals() const { return m_decimals; }
    void setDecimals(int decimals); // 0..255
    double MaxValue() const { return m_maxValue; }
    void setMaxValue(double v) { m_maxValue = v; }
    double MinValue() const { return m_minValue; }
    void setMinValue(double v) { m_minValue = v; }
    bool ShowSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);
    double Value() const;
    void setValue(double value);

    // Runs before the key filter with the typed character; setting it to
    // a null QChar cancels the keystroke, another character replaces it.
    std::function<void(TNumEdit *sender, QChar &key)> OnKeyPress;
    // Runs first for every key that goes down; setting `key` to 0 consumes
    // the keystroke (nothing else sees it).
    std::function<void(TNumEdit *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // Text of a number: `Decimals` places, halves rounded away from zero,
    // the regional decimal separator; thousands separators only when
    // `grouped` (the unfocused face).
    static QString formatValue(double value, int decimals, bool grouped);
    // Keeps the digits, the first decimal separator and a leading minus.
    static double TextToValue(const QString &text);
    // Both from the user's regional settings, read each time, never changed.
    static QChar decimalSeparator();
    static QChar thousandSeparator();

    // The text the unfocused face paints.
    QString unfocusedText() const;

signals:
    // The focus came in (after the text was rewritten).
    void OnEnter(recall::ui::TNumEdit *sender);
    // The focus left and the range check passed.
    void OnExit(recall::ui::TNumEdit *sender);
    // The range check failed; without a receiver the control beeps.
    void OnOutOfRange(recall::ui::TNumEdit *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The steps of the key filter; each may swallow the key (null QChar).
    void ValidateKey(QChar &key);
    void ToggleSign(QChar &key);
    void PlaceDecimalSeparator(QChar &key);
    void LimitDecimals(QChar &key);
    void refuse(QChar &key);
    bool CheckRange();
    // Caret as the filter sees it: the selection's start when there is one.
    int caret() const;
    bool wholeTextSelected() const;
    // The rectangle QLineEdit draws its text in.
    QRect textRect() const;
    bool fitsWidth(const QString &text) const;
    void applyAlignment();
    void rewriteText();
    // Hands an accepted character to the edit (a clipboard command, Backspace
    // or a character typed at the caret, as far as the visible width allows).
    void typeKey(QChar key);

    TAlignment m_alignment = taRightJustify;
    int m_decimals = 2;
    double m_maxValue = 0;
    double m_minValue = 0;
    bool m_showSeparator = true;
    bool m_selectAllOnPress = false;
    // True while this is the window's active field: from entering it to
    // leaving it for another control or closing the window. Switching
    // windows or opening a pop-up neither leaves nor re-enters it, and a focus-out that Qt sends to a
    // widget that never got its focus-in (the focus was taken back during
    // another field's exit) runs no exit processing.
    bool m_entered = false;
};

} // namespace recall::ui
