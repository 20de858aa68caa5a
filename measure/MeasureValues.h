#pragma once
// The program-wide list of measured lengths (MeasureValues): each length in µm
// as the text "%5.3f" (three decimals, system decimal separator) with the
// colour its measurement was drawn in, and the statistics of the results
// table.

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

namespace pixmira {

// A colour as the program stores it: 0x00BBGGRR (red in the low byte).
struct TMyColor {
    std::uint32_t Color = 0;

    int Red() const { return static_cast<int>(Color & 0xFF); }
    int Green() const { return static_cast<int>((Color >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((Color >> 16) & 0xFF); }
    // 0xRRGGBB, as spreadsheets and QColor::fromRgb take it.
    std::uint32_t Rgb() const { return (static_cast<std::uint32_t>(Red()) << 16) | (Green() << 8) | Blue(); }
    bool operator==(const TMyColor&) const = default;
};

class TMeasureValues : public QObject {
    Q_OBJECT
public:
    explicit TMeasureValues(QObject* parent = nullptr);

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // The stored text of value `index` (for example "1234,568").
    const std::string& Text(int index) const { return items_.at(static_cast<std::size_t>(index)).text; }
    // The value read back from its text, in µm.
    double Value(int index) const;
    TMyColor Colour(int index) const { return items_.at(static_cast<std::size_t>(index)).colour; }

    // Appends a length in µm, stored rounded to three decimals.
    void Add(double lengthUm, TMyColor colour);
    // Removes one value; nothing happens for an index outside the list.
    void Delete(int index);
    void DeleteLast();
    void Clear();

    double Sum() const;
    // Sum / count; 0 for an empty list.
    double Average() const;
    // Population standard deviation (divisor n); 0 for an empty list.
    double Deviation() const;

    // Set by every change of the list; cleared by whoever saved the values.
    bool ValuesModified() const { return valuesModified_; }
    void SetValuesModified(bool modified) { valuesModified_ = modified; }

signals:
    // After every change (add, delete, clear), with ValuesModified already set.
    void OnValuesChanged(QObject* sender);

private:
    void Changed();

    struct Item {
        std::string text;
        TMyColor colour;
    };
    std::vector<Item> items_;
    bool valuesModified_ = false;
};

} // namespace pixmira
