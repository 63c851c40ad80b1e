#pragma once
// Shows one choice in the login fields' rounded style and, when it has more than
// one, opens a styled list of them. The shown choice is light yellow while it
// was filled in rather than picked.
#include <QFrame>
#include <QStringList>

class CComboBox;
class CItemView;

class CLoginDropDownList : public QFrame
{
    Q_OBJECT

public:
    explicit CLoginDropDownList(QWidget* parent = nullptr);

    void setIcon(const QString& path);
    void setItems(const QStringList& items);
    QString currentText() const;

    CItemView* itemView() const { return m_regularView; }
    CComboBox* comboBox() const { return m_comboBox; }

signals:
    void currentTextChanged(const QString& newText);

public slots:
    void showPopup();
    void hidePopup();
    void onTextSelected(const QString& newText);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyViewStyle();
    void layoutChildren();

    CItemView* m_regularView;
    CComboBox* m_comboBox;
    QStringList m_items;
    bool m_filledIn = false;
};
