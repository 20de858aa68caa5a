#pragma once
// The camera panel's controls as its logic sees them: values, item lists,
// ranges, and the enabled and checked states, held by TPanelState
// (PanelState.h). The panel logic changes these and the window shows them;
// a change the window reports (the user moved a slider) goes to the logic's
// handler. Setting a value here never runs a handler: handlers run only
// where a sequence calls them.

#include <cstdint>
#include <string>
#include <vector>

namespace pixmira {

// Control groups by Tag: 10 camera controls (enabled only while connected),
// 5 manual focus (connected and focus mode manual), 1, 2, 3 and 20 the
// profile buttons, 99 never touched by the global enabling.
inline constexpr int kTagCamera = 10;
inline constexpr int kTagManualFocus = 5;
inline constexpr int kTagUntouched = 99;

struct PanelControl {
    std::string Name;
    int Tag = 0;
    bool Enabled = true;
    bool Visible = true;
};

struct ListControl : PanelControl {
    std::vector<std::string> Items;
    std::vector<int32_t> Codes; // the item's object, where the list has one
    int ItemIndex = -1;

    // Selecting an index outside the list selects nothing (-1).
    void Select(int index) { ItemIndex = index >= 0 && index < static_cast<int>(Items.size()) ? index : -1; }
    bool HasSelection() const { return ItemIndex >= 0 && ItemIndex < static_cast<int>(Items.size()); }
    int32_t SelectedCode() const { return Codes.at(static_cast<std::size_t>(ItemIndex)); }
    void Clear()
    {
        Items.clear();
        Codes.clear();
        ItemIndex = -1;
    }
};

struct SliderControl : PanelControl {
    int Min = 0;
    int Max = 10;
    int Position = 0;
    std::string Hint;

    // Positions are kept inside the range, as a slider keeps them.
    void SetPosition(int value) { Position = value < Min ? Min : (value > Max ? Max : value); }
    void SetRange(int minimum, int maximum)
    {
        Min = minimum;
        Max = maximum;
        SetPosition(Position);
    }
};

struct ButtonControl : PanelControl {
    bool Checked = false; // check-style buttons and actions
};

struct LabelControl : PanelControl {
    std::string Text;
};

} // namespace pixmira
