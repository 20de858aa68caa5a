#include "config/XMLConfigFile.h"

#include "common/AtomicFile.h"
#include "common/TextCase.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <stdexcept>
#include <system_error>

namespace pixmira {

// ---------------------------------------------------------------------------
// Numbers as text

namespace {

// ---------------------------------------------------------------------------
// Names and escapes

bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isXmlName(std::string_view name)
{
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!isNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase(a, b);
}

// The reverse of the writer's escapes: the five named entities. Anything else
// after "&" stays as it is.
std::string decodeEntities(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            bool replaced = false;
            for (const auto& [entity, character] : entities) {
                if (text.substr(i, entity.size()) == entity) {
                    result += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        result += text[i++];
    }
    return result;
}

void appendEscaped(std::string& out, std::string_view text, bool quote)
{
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (quote && c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

void appendAttributeValue(std::string& out, std::string_view value)
{
    const bool apostrophe = value.find('\'') != std::string_view::npos;
    const bool quote = value.find('"') != std::string_view::npos;
    const bool markup = value.find_first_of("<&") != std::string_view::npos;
    if (!markup && !(apostrophe && quote)) {
        const char delimiter = apostrophe ? '"' : '\'';
        out += delimiter;
        out += value;
        out += delimiter;
        return;
    }
    out += '"';
    appendEscaped(out, value, true);
    out += '"';
}

// A version or encoding taken from a file is written back between
// apostrophes; anything unusual in it falls back to the default.
bool isPlainDeclarationValue(std::string_view value)
{
    if (value.empty())
        return false;
    for (const char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Files this process must not write for the rest of its run: one it could
// not read, and a damaged one it could not keep aside. Keyed by the file's
// absolute path (links resolved), with the reason.
struct UntouchableFiles {
    std::mutex mutex;
    std::map<std::string, std::string> reasons;
    std::vector<std::string> notices; // not yet taken
};

UntouchableFiles& untouchable()
{
    static UntouchableFiles files;
    return files;
}

std::string fileKey(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path.string() : resolved.string();
}

// `reason` is what a refused save says, `notice` what the user is told once.
void leaveUntouched(const std::filesystem::path& path, const std::string& reason, const std::string& notice)
{
    UntouchableFiles& files = untouchable();
    const std::lock_guard lock(files.mutex);
    if (files.reasons.emplace(fileKey(path), reason).second)
        files.notices.push_back(notice);
}

// The reason a file is left untouched, or "".
std::string untouchableReason(const std::filesystem::path& path)
{
    UntouchableFiles& files = untouchable();
    const std::lock_guard lock(files.mutex);
    const auto found = files.reasons.find(fileKey(path));
    return found == files.reasons.end() ? std::string() : found->second;
}

// Whether the file is there, readable, with exactly `text` in it.
bool fileHolds(const std::filesystem::path& path, const std::string& text)
{
    try {
        return readWholeFile(path) == text;
    } catch (const FileError&) {
        return false;
    }
}

// "<file>.damaged", then "<file>.damaged.2", "<file>.damaged.3" ...
std::filesystem::path damagedCopyName(const std::filesystem::path& file, int number)
{
    std::filesystem::path copy = file;
    copy += ".damaged";
    if (number > 1) {
        copy += ".";
        copy += std::to_string(number);
    }
    return copy;
}

constexpr int kMaxDamagedCopies = 1000;

constexpr const char* defaultVersion = "1.0";
constexpr const char* defaultEncoding = "ISO-8859-1";
// The store's own keys are a few levels deep; deeper nesting in a damaged or
// hostile file is dropped rather than written back with quadratic
// indentation.
constexpr int maxDepth = 256;

} // namespace

// A number that is not finite has no stored form: writing it removes the
// value, so that it reads back as its default, as "nan" or "inf" in a file
// does.
TConfigValue::TConfigValue(double value)
    : text_(std::isfinite(value) ? formatFloat(value) : std::string()), absent_(!std::isfinite(value))
{
}

// ---------------------------------------------------------------------------
// The document

struct TXMLConfigFile::Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    Element* parent = nullptr;
    std::string text;
    bool cdata = false;

    Element() = default;
    explicit Element(std::string elementName, Element* owner) : name(std::move(elementName)), parent(owner) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Iterative, so that a deep tree cannot exhaust the stack.
    ~Element()
    {
        std::vector<std::unique_ptr<Element>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Element> element = std::move(pending.back());
            pending.pop_back();
            for (auto& child : element->children)
                pending.push_back(std::move(child));
            element->children.clear();
        }
    }

    const std::string* attribute(std::string_view attributeName) const
    {
        for (const auto& [key, value] : attributes)
            if (equalsIgnoringCase(key, attributeName))
                return &value;
        return nullptr;
    }

    Element* child(std::string_view childName) const
    {
        for (const auto& element : children)
            if (element->name == childName)
                return element.get();
        return nullptr;
    }

    Element* appendChild(std::string_view childName)
    {
        children.push_back(std::make_unique<Element>(std::string(childName), this));
        return children.back().get();
    }
};

TXMLConfigFile::TXMLConfigFile(std::filesystem::path fileName, std::string rootName)
    : fileName_(std::move(fileName)), rootName_(std::move(rootName))
{
    load();
}

TXMLConfigFile::~TXMLConfigFile()
{
    // A file left untouched for the run has had its say in the failed save.
    if ((AutoSave || updateDepth_ > 0) && changed_ && untouchableReason(fileName_).empty()) {
        try {
            Save();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
}

void TXMLConfigFile::load()
{
    version_ = defaultVersion;
    encoding_ = defaultEncoding;
    parseFailed_ = false;
    root_.reset();
    current_ = nullptr;

    std::error_code error;
    // A link whose file is missing is a missing file; anything else that is
    // there (also what cannot be looked at) counts as existing.
    const auto status = std::filesystem::status(fileName_, error);
    const bool exists = status.type() != std::filesystem::file_type::not_found;
    std::string bytes;
    if (exists) {
        try {
            bytes = readWholeFile(fileName_);
        } catch (const FileError& failure) {
            // A file that cannot be read cannot be kept aside either: it is
            // left as it is for the rest of the run, and the user is told.
            parseFailed_ = true;
            const std::string reason =
                std::string(failure.what()) + "\nThe file is left as it is and not written in this session.";
            leaveUntouched(fileName_, reason,
                           std::string(failure.what()) +
                               "\nThe settings it holds are not used: Pixmira PRO starts with "
                               "defaults, leaves the file as it is and does not write it in this "
                               "session.");
        }
    }
    // A new file is written by the first save even when nothing was added.
    changed_ = !exists;

    // No entity decoding by the parser (the reader decodes only what the
    // writer escapes), no whitespace or line end conversion inside values, and
    // the bytes taken as they are whatever the declaration says.
    pugi::xml_document document;
    const unsigned flags = pugi::parse_cdata | pugi::parse_declaration | pugi::parse_trim_pcdata;
    if (!bytes.empty()) {
        const pugi::xml_parse_result result =
            document.load_buffer(bytes.data(), bytes.size(), flags, pugi::encoding_utf8);
        if (!result)
            parseFailed_ = true;
    } else if (exists) {
        parseFailed_ = true;
    }
    damagedOriginal_.clear();

    pugi::xml_node source;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_declaration && !source) {
            const std::string_view version = node.attribute("version").value();
            const std::string_view encoding = node.attribute("encoding").value();
            if (isPlainDeclarationValue(version))
                version_ = version;
            if (isPlainDeclarationValue(encoding))
                encoding_ = encoding;
        } else if (node.type() == pugi::node_element && isXmlName(node.name())) {
            source = node;
            break;
        }
    }

    root_ = std::make_unique<Element>(source ? std::string(source.name()) : rootName_, nullptr);
    current_ = root_.get();
    if (source)
        convert(source);
    if (parseFailed_)
        damagedOriginal_ = std::move(bytes);
}

void TXMLConfigFile::convert(const pugi::xml_node& source)
{

    struct Pending {
        pugi::xml_node source;
        Element* target;
        int depth;
    };
    std::vector<Pending> pending{{source, root_.get(), 0}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        for (const pugi::xml_attribute attribute : item.source.attributes()) {
            if (isXmlName(attribute.name()))
                item.target->attributes.emplace_back(attribute.name(), decodeEntities(attribute.value()));
        }
        for (const pugi::xml_node node : item.source.children()) {
            switch (node.type()) {
            case pugi::node_pcdata:
                item.target->text += decodeEntities(node.value());
                break;
            case pugi::node_cdata:
                item.target->text += node.value();
                item.target->cdata = true;
                break;
            case pugi::node_element:
                if (!isXmlName(node.name()) || item.depth + 1 > maxDepth) {
                    parseFailed_ = true;
                    break;
                }
                pending.push_back({node, item.target->appendChild(node.name()), item.depth + 1});
                break;
            default:
                break;
            }
        }
    }
}

bool TXMLConfigFile::OpenKey(std::string_view path, bool canCreate)
{
    if (path.empty()) {
        CloseKey();
        current_ = root_.get();
        return true;
    }
    bool all = true;
    size_t start = 0;
    while (start < path.size()) {
        size_t separator = path.find_first_of("\\/", start);
        if (separator == std::string_view::npos)
            separator = path.size();
        const std::string_view component = path.substr(start, separator - start);
        start = separator + 1;
        if (component.empty())
            continue;
        if (Element* found = current_->child(component)) {
            current_ = found;
        } else if (canCreate && isXmlName(component)) {
            current_ = current_->appendChild(component);
            markChanged();
        } else {
            // Not there: stay and go on with the next component from here.
            all = false;
        }
    }
    return all;
}

bool TXMLConfigFile::OpenKeyWith(std::string_view name, const TConfigPairs& pairs, bool canCreate)
{
    if (name.empty()) {
        CloseKey();
        current_ = root_.get();
        return true;
    }
    const auto upper = [](std::string_view text) { return UpperAscii(text); };
    for (const auto& element : current_->children) {
        if (element->name != name)
            continue;
        bool matches = true;
        for (const auto& [attributeName, value] : pairs) {
            const std::string* present = element->attribute(attributeName);
            if (upper(present != nullptr ? *present : std::string()) != upper(value.text())) {
                matches = false;
                break;
            }
        }
        if (matches) {
            current_ = element.get();
            return true;
        }
    }
    if (!canCreate || !isXmlName(name))
        return false;
    for (const auto& pair : pairs)
        if (!isXmlName(pair.first))
            throw std::invalid_argument("Not an attribute name: \"" + pair.first + "\"");
    current_ = current_->appendChild(name);
    markChanged();
    for (const auto& [attributeName, value] : pairs)
        WriteValue(attributeName, value);
    return true;
}

bool TXMLConfigFile::SelectChild(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= current_->children.size())
        return false;
    current_ = current_->children[static_cast<size_t>(index)].get();
    return true;
}

void TXMLConfigFile::CloseKey()
{
    if (AutoSave && changed_ && updateDepth_ == 0)
        Save();
    if (current_->parent != nullptr)
        current_ = current_->parent;
}

int TXMLConfigFile::ChildCount() const
{
    return static_cast<int>(current_->children.size());
}

int TXMLConfigFile::AttributeCount() const
{
    return static_cast<int>(current_->attributes.size());
}

std::string TXMLConfigFile::ReadString(std::string_view name, std::string_view defaultValue) const
{
    const std::string* value = current_->attribute(name);
    return value != nullptr ? *value : std::string(defaultValue);
}

int TXMLConfigFile::ReadInteger(std::string_view name, int defaultValue) const
{
    const std::string* text = current_->attribute(name);
    int value = 0;
    return text != nullptr && parseInteger(*text, value) ? value : defaultValue;
}

bool TXMLConfigFile::ReadBool(std::string_view name, bool defaultValue) const
{
    // 10 stands for "no number here"; then only the text "True" is true.
    const int number = ReadInteger(name, 10);
    if (number == 10)
        return ReadString(name, defaultValue ? "True" : "False") == "True";
    return number == -1;
}

double TXMLConfigFile::ReadFloat(std::string_view name, double defaultValue) const
{
    const std::string* text = current_->attribute(name);
    double value = 0;
    return text != nullptr && parseFloat(*text, value) ? value : defaultValue;
}

std::string TXMLConfigFile::ReadAttributeName(int index, std::string_view defaultValue) const
{
    if (index < 0 || index > 255 || index >= AttributeCount())
        return std::string(defaultValue);
    return current_->attributes[static_cast<size_t>(index)].first;
}

std::string TXMLConfigFile::ReadAttributeValue(int index, std::string_view defaultValue) const
{
    if (index < 0 || index > 255 || index >= AttributeCount())
        return std::string(defaultValue);
    return current_->attributes[static_cast<size_t>(index)].second;
}

void TXMLConfigFile::WriteString(std::string_view name, std::string_view value)
{
    if (!isXmlName(name))
        throw std::invalid_argument("Not an attribute name: \"" + std::string(name) + "\"");
    // A NUL byte would end the file for every reader.
    value = value.substr(0, value.find('\0'));
    bool replaced = false;
    for (auto& [key, text] : current_->attributes) {
        if (equalsIgnoringCase(key, name)) {
            text = value;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        current_->attributes.emplace_back(std::string(name), std::string(value));
    markChanged();
    if (updateDepth_ == 0)
        Save();
}

void TXMLConfigFile::WriteValue(std::string_view name, const TConfigValue& value)
{
    if (!value.absent()) {
        WriteString(name, value.text());
        return;
    }
    if (!isXmlName(name))
        throw std::invalid_argument("Not an attribute name: \"" + std::string(name) + "\"");
    std::erase_if(current_->attributes,
                  [name](const auto& attribute) { return equalsIgnoringCase(attribute.first, name); });
    markChanged();
    if (updateDepth_ == 0)
        Save();
}

void TXMLConfigFile::DeleteKey(std::string_view name)
{
    auto& children = current_->children;
    const auto before = children.size();
    std::erase_if(children, [name](const std::unique_ptr<Element>& element) { return element->name == name; });
    if (children.size() != before)
        markChanged();
}

void TXMLConfigFile::Save()
{
    if (const std::string reason = untouchableReason(fileName_); !reason.empty())
        throw FileError(reason);
    // Saving a document that was read only in part drops the rest of the
    // file. The original is kept aside first, unless another writer has
    // replaced the file since (and kept it then). When it cannot be kept, the
    // file is not written over at all.
    const std::string text = ToText();
    if (!damagedOriginal_.empty()) {
        keepDamagedOriginal();
        damagedOriginal_.clear();
    } else if (fileHolds(fileName_, text)) {
        // Several parts save at the end of a run, mostly without a change:
        // each rewrite would cost a sync to the disk.
        changed_ = false;
        return;
    }
    writeFileAtomically(fileName_, text);
    changed_ = false;
}

void TXMLConfigFile::keepDamagedOriginal()
{
    try {
        if (readWholeFile(fileName_) != damagedOriginal_)
            return;
    } catch (const FileError&) {
        std::error_code error;
        if (!std::filesystem::exists(fileName_, error) && !error)
            return; // gone: nothing left to lose
        throw;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(damagedOriginal_.data()),
                                         damagedOriginal_.size());
    std::filesystem::path copy;
    try {
        // An earlier damage keeps its copy; the same damage is kept once.
        for (int number = 1; number <= kMaxDamagedCopies; ++number) {
            copy = damagedCopyName(fileName_, number);
            std::error_code error;
            if (std::filesystem::exists(copy, error)) {
                try {
                    if (readWholeFile(copy) == damagedOriginal_)
                        return;
                } catch (const FileError&) {
                }
                continue;
            }
            if (writeNewFileAtomically(copy, bytes))
                return;
        }
        throw FileError("Cannot write " + copy.string() + ": too many damaged copies");
    } catch (const FileError& failure) {
        const std::string reason = fileName_.string() + " could not be read to its end and could not be kept aside (" +
                                   failure.what() + ").\nIt is left as it is and not written in this session.";
        leaveUntouched(fileName_, reason, reason);
        throw FileError(reason);
    }
}

std::vector<std::string> TXMLConfigFile::TakeUntouchedFileNotices()
{
    UntouchableFiles& files = untouchable();
    const std::lock_guard lock(files.mutex);
    return std::exchange(files.notices, {});
}

void TXMLConfigFile::BeginUpdate()
{
    ++updateDepth_;
}

void TXMLConfigFile::EndUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0 && changed_)
        Save();
}

void TXMLConfigFile::Reload()
{
    std::error_code error;
    if (std::filesystem::exists(fileName_, error))
        load();
}

const std::string& TXMLConfigFile::CurrentKeyName() const
{
    return current_->name;
}

std::string TXMLConfigFile::ToText() const
{
    std::string out;
    out += "<?xml version='";
    out += version_;
    out += "' encoding='";
    out += encoding_;
    out += "' ?>\r\n";

    // Writes the start tag, and the whole element when it has no children;
    // returns whether children and an end tag follow.
    const auto open = [&out](const Element& element, int depth) {
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += '<';
        out += element.name;
        for (const auto& [name, value] : element.attributes) {
            out += ' ';
            out += name;
            out += '=';
            appendAttributeValue(out, value);
        }
        if (element.children.empty() && element.text.empty()) {
            out += "/>";
            return false;
        }
        out += '>';
        if (element.cdata) {
            // "]]>" inside the text splits it into two sections.
            out += "<![CDATA[";
            size_t from = 0;
            for (size_t at; (at = element.text.find("]]>", from)) != std::string::npos; from = at + 3) {
                out.append(element.text, from, at - from);
                out += "]]]]><![CDATA[>";
            }
            out.append(element.text, from);
            out += "]]>";
        } else {
            appendEscaped(out, element.text, false);
        }
        if (element.children.empty()) {
            out += "</";
            out += element.name;
            out += '>';
            return false;
        }
        return true;
    };

    struct Frame {
        const Element* element;
        size_t next;
        int depth;
    };
    std::vector<Frame> stack;
    if (open(*root_, 0))
        stack.push_back({root_.get(), 0, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.element->children.size()) {
            const Element& child = *frame.element->children[frame.next++];
            const int depth = frame.depth + 1;
            out += "\r\n";
            if (open(child, depth))
                stack.push_back({&child, 0, depth});
        } else {
            out += "\r\n";
            out.append(static_cast<size_t>(frame.depth) * 2, ' ');
            out += "</";
            out += frame.element->name;
            out += '>';
            stack.pop_back();
        }
    }
    return out;
}

} // namespace pixmira
