/*
 * Keeps a font choice usable as plain text before the families are read. Until loadFamilies() has
 * run the list is empty, so a family is set as edit text; afterwards it is selected by its index
 * if listed.
 */
#include "FontList.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalBlocker>

namespace pixmira {

FontList::FontList(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Typed names are not added to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

QFont FontList::currentFont() const
{
    return QFont(currentText());
}

void FontList::setCurrentFont(const QFont& font)
{
    const QString family = QFontInfo(font).family();
    const int index = findText(family);
    if (index >= 0)
        setCurrentIndex(index);
    else
        setEditText(family);
}

void FontList::loadFamilies()
{
    if (loaded_)
        return;
    loaded_ = true;
    // Filling the list must not report a choice, nor change the text shown.
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        if (!QFontDatabase::isPrivateFamily(family))
            addItem(family);
    // Adding the first entry to an empty list selects it, so the text shown before has to be put
    // back.
    const int index = findText(shown);
    if (index >= 0)
        setCurrentIndex(index);
    else
        setEditText(shown);
}

void FontList::showPopup()
{
    loadFamilies();
    QComboBox::showPopup();
}

} // namespace pixmira
