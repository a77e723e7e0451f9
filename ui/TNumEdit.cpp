#include "ui/TNumEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

#include "ui/Messages.h"
#include "ui/TypedChar.h"

namespace recall::ui {

namespace {

constexpr char16_t CtrlC = 3;
constexpr char16_t Backspace = 8;
constexpr char16_t CtrlV = 22;
constexpr char16_t CtrlX = 24;

// QLineEdit keeps 2 pixels between its contents rectangle and the text.
constexpr int LineEditHorizontalMargin = 2;

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent) { applyAlignment(); }

TNumEdit::~TNumEdit() = default;

// ---------------------------------------------------------------- number and text

QChar TNumEdit::decimalSeparator()
{
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QChar(u'.') : s.at(0);
}

QChar TNumEdit::thousandSeparator()
{
    const QString s = QLocale().groupSeparator();
    return s.isEmpty() ? QChar() : s.at(0);
}

QString TNumEdit::formatValue(double value, int decimals, bool grouped)
{
    // std::round rounds halves away from zero; the digits are then placed by
    // hand so the separators are the regional ones.
    const long double scaled = std::round(std::fabs(static_cast<long double>(value)) * std::pow(10.0L, decimals));
    if (!std::isfinite(static_cast<double>(scaled)))
        return QString::number(value, 'f', decimals);
    QString digits = QString::number(static_cast<double>(scaled), 'f', 0);
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals - digits.size() + 1, u'0'));
    QString out = digits.left(digits.size() - decimals);
    const QChar group = thousandSeparator();
    if (grouped && !group.isNull())
        for (int i = int(out.size()) - 3; i > 0; i -= 3)
            out.insert(i, group);
    if (decimals > 0) {
        out += decimalSeparator();
        out += QStringView(digits).right(decimals);
    }
    if (value < 0 && scaled != 0)
        out.prepend(u'-');
    return out;
}

double TNumEdit::TextToValue(const QString &text)
{
    const QChar sep = decimalSeparator();
    QString acc(u'0');
    bool hasSeparator = false;
    for (QChar c : text) {
        if (c == sep) {
            if (!hasSeparator) {
                acc += u'.';
                hasSeparator = true;
            }
        } else if (isDigit(c)) {
            acc += c;
        }
    }
    if (acc.endsWith(u'.'))
        acc += u'0';
    double v = acc.toDouble(); // QString::toDouble reads the C locale's "."
    if (acc != QLatin1String("0") && text.startsWith(u'-'))
        v = -v;
    return v == 0 ? 0.0 : v; // never a negative zero
}

double TNumEdit::Value() const { return TextToValue(text()); }

void TNumEdit::setValue(double value)
{
    setText(formatValue(value, m_decimals, false));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    m_decimals = qBound(0, decimals, 255);
    rewriteText();
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    applyAlignment();
    if (hasFocus())
        selectAll();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

QString TNumEdit::unfocusedText() const { return formatValue(Value(), m_decimals, m_showSeparator); }

void TNumEdit::rewriteText() { setText(formatValue(Value(), m_decimals, false)); }

void TNumEdit::applyAlignment()
{
    Qt::Alignment a = Qt::AlignRight;
    if (m_alignment == taLeftJustify)
        a = Qt::AlignLeft;
    else if (m_alignment == taCenter)
        a = Qt::AlignHCenter;
    QLineEdit::setAlignment(a | Qt::AlignVCenter);
}

// ---------------------------------------------------------------- key filter

int TNumEdit::caret() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

bool TNumEdit::wholeTextSelected() const { return selectedText().size() == text().size(); }

void TNumEdit::refuse(QChar &key)
{
    beep();
    key = QChar();
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown) {
        int key = event->key();
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QChar key = typedChar(event);
    // Enter types nothing here: it belongs to the window (the next field, a
    // page to go to).
    if (key.isNull() || key == u'\r') {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (OnKeyPress)
        OnKeyPress(this, key);
    if (!key.isNull())
        ValidateKey(key);
    if (key == u'-')
        ToggleSign(key);
    if (!key.isNull() && key == decimalSeparator())
        PlaceDecimalSeparator(key);
    if (!key.isNull())
        LimitDecimals(key);
    if (!key.isNull())
        typeKey(key);
}

void TNumEdit::ValidateKey(QChar &key)
{
    const QChar sep = decimalSeparator();
    if (key == u',' || key == u'.')
        key = sep;
    const char16_t c = key.unicode();
    const bool accepted = c == CtrlC || c == Backspace || c == CtrlV || c == CtrlX || c == u',' || c == u'-'
                          || c == u'.' || isDigit(key) || key == sep;
    if (!accepted)
        return refuse(key);
    // Nothing may be typed in front of the minus sign.
    if (Value() < 0 && caret() == 0 && !hasSelectedText() && key != u'-')
        return refuse(key);
    if (key == sep && m_decimals == 0)
        return refuse(key);
}

void TNumEdit::ToggleSign(QChar &key)
{
    // With everything selected the "-" simply replaces the text.
    if (wholeTextSelected())
        return;
    const int start = caret();
    const QString before = text();
    QString after = before;
    const double v = Value();
    if (v > 0)
        after.prepend(u'-');
    else if (v < 0)
        after.remove(0, 1);
    if (after != before)
        setText(after);
    // The caret stays beside the same digit.
    setCursorPosition(qMax(0, start + int(after.size() - before.size())));
    key = QChar();
}

void TNumEdit::PlaceDecimalSeparator(QChar &key)
{
    const QString t = text();
    const int at = int(t.indexOf(decimalSeparator()));
    if (wholeTextSelected())
        return;
    if (at >= 0) {
        setCursorPosition(at + 1);
        key = QChar();
        return;
    }
    const int start = caret();
    if (start + m_decimals < t.size()) {
        // Keep exactly `Decimals` digits after the separator about to go in.
        setText(t.left(start + m_decimals));
        setCursorPosition(start);
    }
}

void TNumEdit::LimitDecimals(QChar &key)
{
    const QString t = text();
    const int at = int(t.indexOf(decimalSeparator()));
    const int start = caret();
    if (at < 0 || start <= at || t.size() - at - 1 < m_decimals || hasSelectedText())
        return;
    // The decimal part is full and the caret is in it.
    if (start < t.size()) {
        if (isDigit(key)) {
            setText(t.left(t.size() - 1));
            setCursorPosition(start);
        }
        return;
    }
    if (key != QChar(Backspace))
        refuse(key);
}

void TNumEdit::typeKey(QChar key)
{
    switch (key.unicode()) {
    case CtrlC:
        copy();
        return;
    case Backspace:
        if (!isReadOnly())
            backspace();
        return;
    case CtrlV:
        if (!isReadOnly())
            paste(); // taken as it is; leaving the field shows what Value reads
        return;
    case CtrlX:
        if (!isReadOnly())
            cut();
        return;
    default:
        break;
    }
    if (isReadOnly())
        return;
    QString candidate = text();
    candidate.replace(caret(), selectedText().size(), key);
    // The edit does not scroll: what does not fit is not typed.
    if (!fitsWidth(candidate)) {
        beep();
        return;
    }
    insert(QString(key));
}

// ---------------------------------------------------------------- width and painting

QRect TNumEdit::textRect() const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    r = r.marginsRemoved(textMargins());
    return r.adjusted(LineEditHorizontalMargin, 0, -LineEditHorizontalMargin, 0);
}

bool TNumEdit::fitsWidth(const QString &candidate) const
{
    // One pixel for the caret.
    return fontMetrics().horizontalAdvance(candidate) + 1 <= textRect().width();
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    const QRect r = textRect();
    p.setClipRect(r);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(r, int(QLineEdit::alignment()) | Qt::TextSingleLine, unfocusedText());
}

// ---------------------------------------------------------------- focus and mouse

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    // Coming back from another window or a pop-up is not entering the field
    // again (a window's first field, focused as the window opens, is).
    if (m_entered) {
        QLineEdit::focusInEvent(event);
        return;
    }
    m_entered = true;
    rewriteText(); // drops thousands separators, normalises the decimals
    QLineEdit::focusInEvent(event);
    emit OnEnter(this);
    selectAll();
    m_selectAllOnPress = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    if (!m_entered || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    m_entered = false;
    m_selectAllOnPress = false;
    if (!CheckRange())
        return;
    // Pasted text is taken as it is while the field is edited; leaving it
    // shows the number Value reads from it ("x1.234,5-y" becomes "1234,50").
    if (std::isfinite(Value()))
        rewriteText();
    update();
    QLineEdit::focusOutEvent(event);
    emit OnExit(this);
}

bool TNumEdit::CheckRange()
{
    if (m_maxValue == 0 && m_minValue == 0)
        return true;
    const double v = Value();
    if (v <= m_maxValue && v >= m_minValue)
        return true;
    if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::OnOutOfRange)))
        emit OnOutOfRange(this);
    else
        beep();
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

void TNumEdit::hideEvent(QHideEvent *event)
{
    // A window shown again enters its field again; closing it is no exit.
    m_entered = false;
    QLineEdit::hideEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // A click that brought the focus selects the whole number.
    if (m_selectAllOnPress)
        selectAll();
    m_selectAllOnPress = false;
}

} // namespace recall::ui
