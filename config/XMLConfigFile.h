#pragma once
// TXMLConfigFile: a small key/attribute store over one XML file
// ("config.xml"). Elements are keys, navigated like folders from the root;
// values are the attributes of the current key, all held as text.
//
// Every user opens its own instance for one reading or writing pass:
//
//     TXMLConfigFile file(configFilePath(), "XML");
//     file.AutoSave = false;                      // readers
//     file.OpenKey("PixmiraPRO\\General", true);  // created in memory only
//     int profile = file.ReadInteger("Profile", 1);
//
// Writers leave AutoSave on: every WriteString saves the whole file, and so
// do CloseKey and the destructor.
//
// File text, as written:
//   <?xml version='1.0' encoding='ISO-8859-1' ?>CR LF
//   <XML>CR LF
//     <PixmiraPRO>CR LF
//       <General Profile='1' CapSource="Bob's camera"/>CR LF
//     </PixmiraPRO>CR LF
//   </XML>
// Two spaces of indentation per level, values in apostrophes (in double quotes
// when the value holds an apostrophe), no line break after the last tag. A
// file read with a declaration keeps its version and encoding. Strings are
// bytes (UTF-8 here) and are written unchanged; entities are neither written
// nor expected, with one exception that keeps every value readable: a value
// holding "<" or "&", or both kinds of quote, is written in double quotes with
// "&" as "&amp;", "<" as "&lt;" and '"' as "&quot;" (element text the same
// without the quote), and the reader turns the five named XML entities back
// into their characters.
//
// Element names compare exactly; attribute names compare without regard to
// ASCII letter case. Reading never fails: a missing file gives an empty
// document whose root element is rootName, a malformed file keeps what was
// parsed before the error, and missing or malformed values give the default.
// Saving goes through writeFileAtomically, so an interrupted or failed save
// keeps the previous file; a failed save throws FileError (common/AtomicFile.h)
// except from the destructor, which reports it on stderr. The first save over
// a file that did not parse to its end first copies that file to
// "<file>.damaged" (or "<file>.damaged.2", ".3" ... when an earlier damage
// is kept there; the same damage is kept once), so that the part the reader
// could not take stays at hand.
//
// A file is never written over when that could lose what it holds: when it
// exists but cannot be read (no permission, not a regular file), or when it
// is damaged and its copy cannot be written (a full disk). Such a file is
// left untouched by every instance for the rest of the process's run; saves
// throw FileError with the reason, and TakeUntouchedFileNotices() hands the
// reasons to the program for the user.
//
// Not thread-safe; one instance is used from one thread.

#include "config/NumberText.h"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pixmira {

// A value converted to its stored text form: integers in decimal, floats in
// the general format with up to 15 significant digits and the system's
// decimal separator, booleans as "True" or "False", a character as itself,
// strings as they are.
class TConfigValue {
public:
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>) TConfigValue(I value) : text_(std::to_string(value)) {}
    TConfigValue(double value);
    TConfigValue(float value) : TConfigValue(static_cast<double>(value)) {}
    TConfigValue(bool value) : text_(value ? "True" : "False") {}
    TConfigValue(char value) : text_(1, value) {}
    TConfigValue(const char* value) : text_(value != nullptr ? value : "") {}
    TConfigValue(std::string value) : text_(std::move(value)) {}
    TConfigValue(std::string_view value) : text_(value) {}

    const std::string& text() const { return text_; }
    // A float that is not finite (NaN, infinite): it has no stored form, and
    // writing it removes the value, which then reads as its default.
    bool absent() const { return absent_; }

private:
    std::string text_;
    bool absent_ = false;
};

// Attribute name and value pairs that OpenKeyWith matches and creates.
using TConfigPairs = std::vector<std::pair<std::string, TConfigValue>>;

class TXMLConfigFile {
public:
    // Remembers fileName and reads it when it exists; otherwise starts an empty
    // document whose root element is named rootName. The root is current.
    TXMLConfigFile(std::filesystem::path fileName, std::string rootName);
    // Saves when AutoSave and the document changed (or the file did not exist).
    ~TXMLConfigFile();

    TXMLConfigFile(const TXMLConfigFile&) = delete;
    TXMLConfigFile& operator=(const TXMLConfigFile&) = delete;

    // When true, CloseKey and the destructor save the file. Readers switch it
    // off right after creation.
    bool AutoSave = true;

    // Descends from the current element along path, whose components are
    // separated by "\" or "/". Each component selects the first child of that
    // name; a missing one is created (appended) when canCreate, otherwise it is
    // skipped and the search goes on from where it is. True when every
    // component was found or created. An empty path returns to the root (true).
    bool OpenKey(std::string_view path, bool canCreate);

    // Selects the first child named name whose attributes equal every pair's
    // value (missing attributes count as empty; compared in upper case). When
    // none matches and canCreate, appends such a child with the pairs as its
    // attributes. An empty name returns to the root (true).
    bool OpenKeyWith(std::string_view name, const TConfigPairs& pairs, bool canCreate);

    // Makes child number index (from 0) current; false when there is none.
    bool SelectChild(int index);

    // Saves when AutoSave, then makes the parent current (stays at the root).
    void CloseKey();

    int ChildCount() const;
    int AttributeCount() const;

    // Values of the current element's attributes; the default when missing.
    std::string ReadString(std::string_view name, std::string_view defaultValue = {}) const;
    // Decimal (or "$"/"0x" hexadecimal) 32-bit integer; the default when
    // missing or not a number.
    int ReadInteger(std::string_view name, int defaultValue) const;
    // "True" and "-1" are true; "False", "0", "1" and other numbers are false;
    // other text is true only when it is "True"; missing gives the default.
    bool ReadBool(std::string_view name, bool defaultValue) const;
    // Accepts "." or "," as the decimal separator; the default when missing or
    // not a finite number.
    double ReadFloat(std::string_view name, double defaultValue) const;

    // Name or value of attribute number index (from 0); the default when index
    // is outside 0 .. AttributeCount() - 1 or above 255.
    std::string ReadAttributeName(int index, std::string_view defaultValue = {}) const;
    std::string ReadAttributeValue(int index, std::string_view defaultValue = {}) const;

    // Sets the attribute (an existing one keeps its position, a new one is
    // appended) and saves the whole file. Text after a NUL byte is dropped.
    // Throws std::invalid_argument for a name that is not an XML name.
    void WriteString(std::string_view name, std::string_view value);
    // Converts value to text (see TConfigValue) and calls WriteString; an
    // absent value (a float that is not finite) removes the attribute instead
    // and saves.
    void WriteValue(std::string_view name, const TConfigValue& value);

    // Removes every child of the current element named exactly name, with its
    // subtree. Not saved by itself.
    void DeleteKey(std::string_view name);

    // Writes the whole document to the file name. Throws FileError, also
    // when the file is left untouched for this run (see below).
    void Save();

    // Groups many writes into one save: between BeginUpdate and the matching
    // EndUpdate (they nest), WriteString and CloseKey only change the
    // document; EndUpdate saves once when anything changed (throws
    // FileError). The file then goes from its old to its new content in one
    // step instead of one step per value. The destructor saves pending
    // changes of an update that was not ended.
    void BeginUpdate();
    void EndUpdate();

    // Reads the file again when it exists and makes the root current.
    void Reload();

    // --- Beyond the store's operations, for callers and tests ---

    const std::filesystem::path& FileName() const { return fileName_; }
    // Name of the current element.
    const std::string& CurrentKeyName() const;
    // True when the file existed and could not be parsed to its end; the part
    // read before the error is in the document.
    bool ParseFailed() const { return parseFailed_; }
    // The file's text exactly as Save writes it.
    std::string ToText() const;

    // What made files untouchable since the last call, one text per file,
    // for the user (the program shows them at start): a file that could not
    // be read, a damaged file that could not be kept aside.
    static std::vector<std::string> TakeUntouchedFileNotices();

    struct Element;

private:
    void load();
    void convert(const pugi::xml_node& source);
    void keepDamagedOriginal();
    void markChanged() { changed_ = true; }

    std::filesystem::path fileName_;
    std::string rootName_;
    std::string version_;
    std::string encoding_;
    std::unique_ptr<Element> root_;
    Element* current_ = nullptr;
    bool parseFailed_ = false;
    std::string damagedOriginal_; // the bytes of a file that did not parse
    bool changed_ = false;
    int updateDepth_ = 0;
};

} // namespace pixmira
