/*
 * Keeps measured lengths as rounded text and computes the statistics by parsing that text back, so
 * they rest on the rounded values, not on the raw input. Edits of the list end in Changed, which
 * marks it modified before telling listeners.
 */
#include "MeasureValues.h"

#include "config/NumberText.h"

#include <cmath>

namespace pixmira {

TMeasureValues::TMeasureValues(QObject* parent) : QObject(parent) {}

double TMeasureValues::Value(int index) const
{
    // Texts are written by Add only, so they always read back.
    return parseNumberOr(Text(index), 0.0);
}

void TMeasureValues::Add(double lengthUm, TMyColor colour)
{
    items_.push_back({formatFixed(lengthUm, 5, 3), colour});
    Changed();
}

void TMeasureValues::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    items_.erase(items_.begin() + index);
    Changed();
}

void TMeasureValues::DeleteLast()
{
    // On an empty list this passes -1, which Delete ignores without a signal.
    Delete(Count() - 1);
}

void TMeasureValues::Clear()
{
    items_.clear();
    // Clearing an already empty list still marks it modified and emits the signal.
    Changed();
}

double TMeasureValues::Sum() const
{
    double sum = 0;
    for (int i = 0; i < Count(); ++i)
        sum += Value(i);
    return sum;
}

double TMeasureValues::Average() const
{
    return items_.empty() ? 0.0 : Sum() / Count();
}

double TMeasureValues::Deviation() const
{
    if (items_.empty())
        return 0.0;
    const double average = Average();
    double squares = 0;
    for (int i = 0; i < Count(); ++i) {
        const double d = average - Value(i);
        squares += d * d;
    }
    return std::sqrt(squares / Count());
}

void TMeasureValues::Changed()
{
    valuesModified_ = true;
    emit OnValuesChanged(this);
}

} // namespace pixmira
