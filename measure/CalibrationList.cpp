#include "CalibrationList.h"

#include "MicrometerFinder.h"
#include "common/AtomicFile.h"
#include "config/XMLConfigFile.h"

#include <QString>
#include <cmath>
#include <cstdio>
#include <utility>

namespace pixmira {

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() == b.size() && a == b)
        return true;
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

bool IsUsableEntry(const TMagnification& entry)
{
    return std::isfinite(entry.Magnification) && entry.Magnification > 0 && std::isfinite(entry.PixelSize) &&
           entry.PixelSize > 0 && entry.PixelSize <= kMaxStoredPixelSize;
}

void TCalibration::LoadFromXml(TXMLConfigFile& file, std::vector<TMagnification>* dropped)
{
    entries_.clear();
    const double storedActive = file.ReadFloat("active", 0);
    const int children = file.ChildCount();
    for (int i = 0; i < children; ++i) {
        // Every child is an entry, whatever its element name.
        if (!file.SelectChild(i))
            break;
        const TMagnification entry(
            file.ReadFloat("pixelsize", 0), file.ReadFloat("magnification", 0),
            {file.ReadString("model", ""), file.ReadInteger("zoom", 0), file.ReadInteger("quality", 0)});
        file.CloseKey();
        // A damaged entry (nan, inf, 0, negative, 1e308) would measure
        // nonsense or break the sorting of the table: it is left out, and
        // the list tells the user which one it was.
        if (!IsUsableEntry(entry)) {
            if (dropped != nullptr)
                dropped->push_back(entry);
            continue;
        }
        AddMagnification(true, entry.PixelSize, entry.Magnification, entry.Camera);
    }
    // Adding the first entry made it active; the stored choice wins, so that
    // the magnification the user measured with last is active again.
    ActiveMagnification = storedActive;
    if (ActiveMagnification == 0 && !entries_.empty())
        ActiveMagnification = entries_.front().Magnification;
}

TCalibrationList::TCalibrationList(const std::filesystem::path& fileName) : fileName_(fileName)
{
    file_ = std::make_unique<TXMLConfigFile>(fileName_, "XML");
    file_->AutoSave = false;
    Load();
}

TCalibrationList::~TCalibrationList()
{
    if (saved_)
        return;
    try {
        SaveCalibrations();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Calibrations not saved: %s\n", error.what());
    }
}

void TCalibrationList::Load()
{
    items_.clear();
    droppedEntries_.clear();
    current_ = nullptr;
    file_->OpenKey("", false);
    if (!file_->OpenKey("Pixmira\\config\\calibrations", false))
        return;
    const std::string active = file_->ReadString("active", "");
    const double division = file_->ReadFloat("division", kDefaultDivisionUm);
    DivisionUm = std::isfinite(division) && division > 0 && division <= kMaxDivisionUm ? division : kDefaultDivisionUm;
    const int children = file_->ChildCount();
    for (int i = 0; i < children; ++i) {
        if (!file_->SelectChild(i))
            break;
        auto calibration = std::make_unique<TCalibration>(file_->ReadString("name", ""));
        calibration->Units = file_->ReadInteger("units", 0);
        std::vector<TMagnification> dropped;
        calibration->LoadFromXml(*file_, &dropped);
        file_->CloseKey();
        for (const TMagnification& entry : dropped)
            droppedEntries_.push_back({calibration->Name, entry});
        // Duplicates in the file are taken as they come.
        items_.push_back(std::move(calibration));
    }
    file_->OpenKey("", false);

    const int index = IndexOf(active);
    if (index >= 0)
        current_ = items_[static_cast<std::size_t>(index)].get();
    else if (!items_.empty())
        current_ = items_.front().get();
}

std::vector<TDroppedCalibrationEntry> TCalibrationList::TakeDroppedEntries()
{
    return std::exchange(droppedEntries_, {});
}

bool TCalibrationList::AddCalibration(std::unique_ptr<TCalibration> calibration)
{
    if (!calibration)
        return false;
    for (const auto& item : items_) {
        if (item->Name == calibration->Name)
            return false;
    }
    items_.push_back(std::move(calibration));
    return true;
}

int TCalibrationList::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (SameNameIgnoringCase(items_[i]->Name, name))
            return static_cast<int>(i);
    }
    return -1;
}

void TCalibrationList::DeleteCalibration(const std::string& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return;
    const bool wasCurrent = items_[static_cast<std::size_t>(index)].get() == current_;
    items_.erase(items_.begin() + index);
    if (!wasCurrent)
        return;
    if (items_.empty())
        current_ = nullptr;
    else if (index < Count())
        current_ = items_[static_cast<std::size_t>(index)].get();
    else
        current_ = items_.back().get();
}

bool TCalibrationList::SelectCalibration(const std::string& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    current_ = items_[static_cast<std::size_t>(index)].get();
    return true;
}

void TCalibrationList::SaveCalibrations()
{
    saved_ = true;
    if (items_.empty())
        return;
    // Other parts of the program may have written their branches meanwhile.
    file_->Reload();
    // The section is rebuilt from scratch; saved value by value, a crash in
    // between would leave a file with only some of the calibrations (and
    // cost a file write per value). It goes to the file in one replacement.
    file_->BeginUpdate();
    file_->OpenKey("", false);
    file_->OpenKey("Pixmira", true);
    file_->OpenKey("config", true);
    file_->DeleteKey("calibrations");
    file_->OpenKey("calibrations", true);
    if (current_)
        file_->WriteValue("active", current_->Name);
    // Written only when changed, so that the section keeps its old form.
    if (DivisionUm != kDefaultDivisionUm)
        file_->WriteValue("division", DivisionUm);

    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TCalibration& calibration = *items_[i];
        const TConfigPairs pairs = {{"name", calibration.Name}, {"units", calibration.Units}};
        // The store selects an existing element whose name and units match
        // without regard to case; two calibrations that differ only in the
        // case of their names get an extra attribute so that each keeps an
        // element of its own.
        bool sharesElement = false;
        for (std::size_t j = 0; j < i; ++j) {
            sharesElement = sharesElement || (items_[j]->Units == calibration.Units &&
                                              SameNameIgnoringCase(items_[j]->Name, calibration.Name));
        }
        TConfigPairs elementPairs = pairs;
        if (sharesElement)
            elementPairs.emplace_back("index", static_cast<int>(i));
        file_->OpenKeyWith("calibration", elementPairs, true);
        file_->WriteValue("active", calibration.ActiveMagnification);
        for (int m = 0; m < calibration.Count(); ++m) {
            const TMagnification& entry = calibration.Item(m);
            TConfigPairs entryPairs = {{"magnification", entry.Magnification}, {"pixelsize", entry.PixelSize}};
            // Older files have no camera setting; it is written only where known.
            if (entry.Camera.Known()) {
                entryPairs.emplace_back("model", entry.Camera.Model);
                entryPairs.emplace_back("zoom", entry.Camera.Zoom);
                entryPairs.emplace_back("quality", entry.Camera.Quality);
            }
            file_->OpenKeyWith("magnification", entryPairs, true);
            file_->CloseKey();
        }
        file_->CloseKey();
    }
    file_->OpenKey("", false);
    file_->EndUpdate();
}

} // namespace pixmira
