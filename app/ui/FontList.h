#pragma once
// The drawing tool bar's list of fonts: an editable list that shows the
// chosen family at once and reads the system's families only when it is
// first opened. Reading them (every family's writing systems) cost the
// program's start more than any other part of the main window, for a list
// that stays disabled until there is a picture.

#include <QComboBox>
#include <QFont>

namespace pixmira {

class FontList : public QComboBox {
    Q_OBJECT
public:
    explicit FontList(QWidget* parent = nullptr);

    // The font of the family shown (chosen or typed).
    QFont currentFont() const;
    // Shows the family that `font` resolves to on this system.
    void setCurrentFont(const QFont& font);

    // Reads the families of Latin script unless they were read before.
    void loadFamilies();
    bool familiesLoaded() const { return loaded_; }

    void showPopup() override;

private:
    bool loaded_ = false;
};

} // namespace pixmira
