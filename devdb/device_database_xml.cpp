/*
 * Converts between the XML half of a device database and a list of targets. For reading,
 * ParseDeviceDatabaseXml feeds the whole text to expat, whose C callbacks forward to a single
 * XmlReader; that object tracks the nesting depth, collects targets and holds the first error. A
 * failure inside a callback stops the parser, and the outcome is judged after parsing ends, when
 * rules about the whole list, such as unique names, are checked too. For writing,
 * FormatDeviceDatabaseXml builds the text directly, using the element and attribute names that the
 * reader expects.
 */
#include "devdb/device_database_xml.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "devdb/device_target_checks.h"

namespace devdb {
namespace {

constexpr std::string_view kRoot = "DeviceDatabase";
constexpr std::string_view kTracking = "Tracking";
constexpr std::string_view kImage = "ImageTarget";
constexpr std::string_view kCylinder = "CylinderTarget";
constexpr std::string_view kVersion = "1";

// Exactly the four characters XML counts as white space; unlike std::isspace, the result does not
// depend on the locale.
bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view TrimXmlSpace(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A plain decimal number ("9.5", "-2", "1e3"); no sign "+", no hex, nothing after it.
bool ParseNumber(std::string_view text, float& out) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal separator is a point on every system. It stops
    // at the first character that does not fit, hence the comparison with end, and it accepts
    // "inf" and "nan", hence the isfinite test. Empty text fails with an error code.
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return false;
    }
    // Out-of-range values stay out of range (the size checks say "too large") without the
    // narrowing to float overflowing.
    constexpr double kBeyond = 2.0 * static_cast<double>(DeviceDatabaseLimits::kMaxSize);
    // The limit is twice kMaxSize, 2e6: an input of 5e9 becomes 2e6, which fits a float and still
    // exceeds the permitted 1e6.
    value = std::clamp(value, -kBeyond, kBeyond);
    out = static_cast<float>(value);
    return true;
}

// Reading state shared with expat's callbacks.
struct XmlReader {
    // Owned by ParseDeviceDatabaseXml, which creates and frees it; it must be set before a
    // callback runs because Fail asks it for the line number.
    XML_Parser parser = nullptr;
    // Number of elements currently open, including the one being started: the root is 1, Tracking
    // 2 and a target 3.
    std::size_t depth = 0;
    bool saw_root = false;
    int tracking_count = 0;
    bool in_tracking = false;
    std::vector<DeviceTarget> targets;
    std::string error;

    void Fail(std::string message) {
        // Keeps the first error. Expat may still deliver a callback after being stopped, such as
        // the end of an empty element, and a later message must not replace the real cause.
        if (!error.empty()) {
            return;
        }
        error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + message;
        // XML_FALSE makes the stop final, so XML_Parse returns an error status; the caller tells
        // this case from malformed XML by the text stored in error.
        XML_StopParser(parser, XML_FALSE);
    }

    static const char* Attribute(const XML_Char** attributes, std::string_view key) {
        // Expat passes names and values alternately, ending with a null pointer, so names sit at
        // the even positions. The strings belong to expat and are valid only during the callback;
        // whatever must last has to be copied.
        for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
            if (key == attributes[i]) {
                return attributes[i + 1];
            }
        }
        return nullptr;
    }

    void StartRoot(std::string_view element, const XML_Char** attributes) {
        if (element != kRoot) {
            return Fail("root element is <" + std::string(element) + ">, expected <" +
                        std::string(kRoot) + ">");
        }
        saw_root = true;
        const char* version = Attribute(attributes, "version");
        if (version == nullptr) {
            return Fail("<DeviceDatabase> has no version");
        }
        // Compares the text and not a number, so "1.0" is refused.
        if (version != kVersion) {
            return Fail("unsupported device database version \"" + std::string(version) + "\"");
        }
    }

    void StartTarget(std::string_view element, const XML_Char** attributes) {
        if (element != kImage && element != kCylinder) {
            return Fail("unknown target element <" + std::string(element) + ">");
        }
        if (targets.size() >= DeviceDatabaseLimits::kMaxTargets) {
            return Fail("more than " + std::to_string(DeviceDatabaseLimits::kMaxTargets) +
                        " targets");
        }
        DeviceTarget target;
        target.kind = element == kImage ? TargetKind::Image : TargetKind::Cylinder;
        // Until the name has been accepted, messages identify the target by its one-based
        // position, for example "ImageTarget 3"; after that they quote the name.
        const std::string label = std::string(element) + " " + std::to_string(targets.size() + 1);
        const char* name = Attribute(attributes, "name");
        if (name == nullptr) {
            return Fail(label + " has no name");
        }
        target.name = name;
        if (auto e = CheckTargetName(target.name); !e.empty()) {
            return Fail(label + ": " + e);
        }
        const std::string described = std::string(element) + " \"" + target.name + "\"";
        if (target.kind == TargetKind::Image) {
            // The size readers have already called Fail when they return false, so nothing is
            // reported here.
            if (!ReadImageSize(attributes, described, target)) {
                return;
            }
        } else if (!ReadCylinderSizes(attributes, described, target)) {
            return;
        }
        // Parsing proves only that the sizes are numbers. Their range is checked here, before the
        // target joins the list.
        if (auto e = CheckTargetSizes(target); !e.empty()) {
            return Fail(described + ": " + e);
        }
        targets.push_back(std::move(target));
    }

    bool ReadImageSize(const XML_Char** attributes, const std::string& described,
                       DeviceTarget& target) {
        const char* size = Attribute(attributes, "size");
        if (size == nullptr) {
            Fail(described + " has no size");
            return false;
        }
        // "width height", separated by XML white space.
        std::string_view text = TrimXmlSpace(size);
        const std::size_t gap = text.find_first_of(" \t\r\n");
        const std::string_view first = text.substr(0, gap);
        // Without a gap the second part is empty and fails to parse, so "210" is refused. With
        // "210 297 5" the second part is "297 5", which fails too because text is left over after
        // the number.
        const std::string_view second =
            gap == std::string_view::npos ? std::string_view{} : TrimXmlSpace(text.substr(gap));
        if (!ParseNumber(first, target.width) || !ParseNumber(second, target.height)) {
            Fail(described + ": size \"" + std::string(size) +
                 "\" is not two numbers \"width height\"");
            return false;
        }
        return true;
    }

    bool ReadCylinderSizes(const XML_Char** attributes, const std::string& described,
                           DeviceTarget& target) {
        // Pairs an attribute with the field it fills. The order decides which missing or malformed
        // attribute is reported first, and all three are required, even for a diameter of zero.
        const std::pair<const char*, float*> fields[] = {
            {"sideLength", &target.side_length},
            {"topDiameter", &target.top_diameter},
            {"bottomDiameter", &target.bottom_diameter}};
        for (const auto& [key, out] : fields) {
            const char* value = Attribute(attributes, key);
            if (value == nullptr) {
                Fail(described + " has no " + key);
                return false;
            }
            if (!ParseNumber(TrimXmlSpace(value), *out)) {
                Fail(described + ": " + key + " \"" + value + "\" is not a number");
                return false;
            }
        }
        return true;
    }

    void Start(const XML_Char* name, const XML_Char** attributes) {
        // Counted before the checks that can fail, so that a matching End call still finds the
        // depth balanced.
        ++depth;
        if (depth > DeviceDatabaseLimits::kMaxXmlDepth) {
            return Fail("elements nested too deeply");
        }
        const std::string_view element = name;
        if (depth == 1) {
            return StartRoot(element, attributes);
        }
        if (depth == 2 && element == kTracking) {
            if (++tracking_count > 1) {
                return Fail("more than one <Tracking> element");
            }
            in_tracking = true;
            return;
        }
        // Children of other second-level elements, and anything nested inside a target, are
        // skipped without an error. Directly inside Tracking, StartTarget refuses unknown
        // elements.
        if (depth == 3 && in_tracking) {
            StartTarget(element, attributes);
        }
    }

    void End() {
        // The depth still includes the element being closed, so 2 means a child of the root is
        // ending. The test has to come before the decrement.
        if (depth == 2) {
            in_tracking = false;
        }
        --depth;
    }
};

// Expat is a C library and cannot call a member function, so this and the next two functions
// recover the XmlReader from the user data pointer and forward to it.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlReader*>(data)->Start(name, attributes);
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    static_cast<XmlReader*>(data)->End();
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Entities are declared inside a document type declaration. Refusing it at its start means
    // that a small file cannot define entities that expand into enormous text.
    static_cast<XmlReader*>(data)->Fail("a document type declaration is not allowed");
}

void AppendNumber(std::string& out, float value) {
    char buffer[64];
    // Writes the shortest digits that identify the float, independent of the locale: 9.5 gives
    // "9.5" and 210 gives "210". If the conversion failed, the empty range would append nothing.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? ptr : buffer);
}

// Escapes text for an attribute in double quotes, so an apostrophe can stay as it is. Working byte
// by byte leaves UTF-8 intact, because the bytes of a multi-byte character never equal one of
// these four ASCII characters.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

DeviceDatabaseLoad ParseDeviceDatabaseXml(std::string_view text) {
    // XML_Parse takes its length as an int, so the INT_MAX test protects the cast below even if
    // the size limit is raised one day.
    if (text.size() > DeviceDatabaseLimits::kMaxXmlBytes || text.size() > INT_MAX) {
        return DeviceDatabaseLoad::Failure("XML is larger than the limit");
    }
    XmlReader reader;
    reader.parser = XML_ParserCreate(nullptr);
    if (reader.parser == nullptr) {
        return DeviceDatabaseLoad::Failure("out of memory for the XML parser");
    }
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, OnStart, OnEnd);
    XML_SetStartDoctypeDeclHandler(reader.parser, OnDoctype);
    // The whole document goes in at once and is marked final, so text that ends too early, or is
    // empty, is an error and not a request for more input.
    const XML_Status status =
        XML_Parse(reader.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // An empty reader.error means that expat itself rejected the text. The line number and error
    // code have to be fetched before the parser is freed.
    if (status == XML_STATUS_ERROR && reader.error.empty()) {
        reader.error = "line " + std::to_string(XML_GetCurrentLineNumber(reader.parser)) +
                       ": not well-formed XML (" +
                       XML_ErrorString(XML_GetErrorCode(reader.parser)) + ")";
    }
    XML_ParserFree(reader.parser);
    if (!reader.error.empty()) {
        return DeviceDatabaseLoad::Failure(std::move(reader.error));
    }
    // The element must exist but may be empty, in which case the result is a successful load with
    // no targets.
    if (reader.tracking_count == 0) {
        return DeviceDatabaseLoad::Failure("<DeviceDatabase> has no <Tracking> element");
    }
    if (auto e = CheckUniqueNames(reader.targets); !e.empty()) {
        return DeviceDatabaseLoad::Failure(std::move(e));
    }
    return DeviceDatabaseLoad::Success(std::move(reader.targets));
}

// Writes one line per target in list order and checks nothing, so names and sizes must already
// satisfy the shared rules. An image "Page1" of 210 by 297 gets the attributes name="Page1"
// size="210 297".
std::string FormatDeviceDatabaseXml(const std::vector<DeviceTarget>& targets) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceDatabase version=\"1\">\n";
    out += "  <Tracking>\n";
    for (const DeviceTarget& t : targets) {
        out += t.kind == TargetKind::Image ? "    <ImageTarget name=\""
                                           : "    <CylinderTarget name=\"";
        AppendEscaped(out, t.name);
        if (t.kind == TargetKind::Image) {
            // The leading quote closes the name attribute. Here and in the cylinder branch the
            // last value stays open until the shared ending after the branches closes it.
            out += "\" size=\"";
            AppendNumber(out, t.width);
            out += ' ';
            AppendNumber(out, t.height);
        } else {
            out += "\" sideLength=\"";
            AppendNumber(out, t.side_length);
            out += "\" topDiameter=\"";
            AppendNumber(out, t.top_diameter);
            out += "\" bottomDiameter=\"";
            AppendNumber(out, t.bottom_diameter);
        }
        out += "\"/>\n";
    }
    out += "  </Tracking>\n</DeviceDatabase>\n";
    return out;
}

}  // namespace devdb
