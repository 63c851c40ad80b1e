#pragma once
// An hours-and-minutes field: a line edit typed over in place and a narrow spin
// box. Arrows, pages, the wheel and the spin box step by an hour while the
// cursor stands in the hours and by a minute elsewhere.
#include <QFrame>
#include <QTime>

class QLineEdit;
class QSpinBox;

class CDurationEdit : public QFrame
{
    Q_OBJECT

public:
    explicit CDurationEdit(QWidget* parent = nullptr);

    void setMinutes(int minutes);
    int minutes() const { return m_minutes; }
    QTime time() const;
    void setTime(const QTime& time);
    void setMinimumMinutes(int minutes);
    void setMaximumMinutes(int minutes);

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QSpinBox* spinBox() const { return m_spinBox; }

signals:
    void editingFinished(int minutes);
    void durationChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showValue();
    int step() const;
    void onTextChanged(const QString& text);
    void onSpinValueChanged(int value);

    int m_minutes = 0;
    int m_minimumMinutes = 0;
    int m_maximumMinutes = 0;
    QLineEdit* m_lineEdit = nullptr;
    QSpinBox* m_spinBox = nullptr;
    int m_lastSpinValue = 0;
};
