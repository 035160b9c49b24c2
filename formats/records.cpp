/*
 * Turns a marker reply or a markerless catalogue reply into plain records. Control runs from the
 * two public functions through ReadRecord, which parses the text and hands the root object to a
 * read function. That function pulls members one at a time through a MemberReader, and goes down
 * into nested objects with a new reader that carries a longer path. A wrong type is thrown as
 * ReplyError from any depth and becomes a failed result in ReadRecord alone.
 */
#include "formats/records.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "formats/reply_json.h"

namespace {

using nlohmann::json;

// Reads the members of one JSON object into fields; the first member of the wrong type throws
// ReplyError naming it with its path ("videoData.curve_val").
class MemberReader {
  public:
    MemberReader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    // The JSON library keeps a non-negative integer as unsigned, a negative one as signed and a
    // number with a point or exponent as a double, so each form gets its own range check. A value
    // that passes none of them falls through to Fail.
    void Int(std::string_view name, int& field) const {
        const json* member = Find(name);
        if (member == nullptr) {
            return;
        }
        // is_number_integer() is true for unsigned values too, so they are excluded here and left
        // to the next branch.
        if (member->is_number_integer() && !member->is_number_unsigned()) {
            const auto value = member->get<long long>();
            if (value >= std::numeric_limits<int>::min() &&
                value <= std::numeric_limits<int>::max()) {
                field = static_cast<int>(value);
                return;
            }
        } else if (member->is_number_unsigned()) {
            const auto value = member->get<unsigned long long>();
            // Compared as unsigned before narrowing, so 4294967295 is refused instead of wrapping
            // to -1.
            if (value <= static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
                field = static_cast<int>(value);
                return;
            }
        } else if (member->is_number_float()) {
            const double value = member->get<double>();
            // 3.0 passes, 3.5 fails the trunc test, and 1e10 is integral but out of range. The
            // range has to be checked before the cast, because converting a double outside int's
            // range is undefined behaviour.
            if (std::trunc(value) == value && value >= std::numeric_limits<int>::min() &&
                value <= std::numeric_limits<int>::max()) {
                field = static_cast<int>(value);
                return;
            }
        }
        Fail(name, *member, "an integer");
    }

    void Float(std::string_view name, float& field) const {
        const json* member = Find(name);
        if (member == nullptr) {
            return;
        }
        if (member->is_number()) {
            const double value = member->get<double>();
            // 1e39 is a valid double but lies above the largest float, about 3.4e38; it goes to
            // Fail because converting it would be undefined.
            if (std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max())) {
                field = static_cast<float>(value);
                return;
            }
        }
        Fail(name, *member, "a number in float range");
    }

    void Bool(std::string_view name, bool& field) const {
        const json* member = Find(name);
        if (member == nullptr) {
            return;
        }
        if (!member->is_boolean()) {
            Fail(name, *member, "true or false");
        }
        // Reached only with a boolean, since Fail never returns.
        field = member->get<bool>();
    }

    void Text(std::string_view name, std::string& field) const {
        const json* member = Find(name);
        if (member == nullptr) {
            return;
        }
        if (!member->is_string()) {
            Fail(name, *member, "a string");
        }
        field = member->get<std::string>();
    }

    // The nested object of `name`, or nullptr when it is absent or null.
    const json* Object(std::string_view name) const {
        const json* member = Find(name);
        if (member != nullptr && !member->is_object()) {
            Fail(name, *member, "an object");
        }
        return member;
    }

    // Same contract as Object: nullptr for absent or null, otherwise a pointer into the tree,
    // usable only while the tree lives.
    const json* Array(std::string_view name) const {
        const json* member = Find(name);
        if (member != nullptr && !member->is_array()) {
            Fail(name, *member, "an array");
        }
        return member;
    }

    // At the root the path is empty, so no leading dot appears: "videoData" there,
    // "videoData.curve_val" one level down.
    std::string PathOf(std::string_view name) const {
        return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
    }

  private:
    // Folds absent and null into nullptr, which is how the field readers come to leave initial
    // values alone. On a value that is not an object, find() gives end() and every member would
    // look absent, so callers check is_object() before building a reader.
    const json* Find(std::string_view name) const {
        auto it = object_.find(name);
        if (it == object_.end() || it->is_null()) {
            return nullptr;
        }
        return &*it;
    }

    // Builds lines such as: reply member "videoData.curve_val" is a string, expected an integer.
    [[noreturn]] void Fail(std::string_view name, const json& member,
                           std::string_view expected) const {
        throw ReplyError("reply member \"" + PathOf(name) + "\" is " +
                         std::string(core::KindName(member)) + ", expected " +
                         std::string(expected));
    }

    // A reference, not a copy: the parsed tree must outlive the reader.
    const json& object_;
    std::string path_;
};

void ReadVideoData(const MemberReader& in, VideoData& out) {
    in.Bool("shouldVideoHideOnMarkerLost", out.shouldVideoHideOnMarkerLost);
    in.Text("video_path", out.video_path);
    in.Float("video_width", out.video_width);
    in.Float("video_height", out.video_height);
    in.Bool("video_mapping_set", out.video_mapping_set);
    in.Bool("green_screen", out.green_screen);
    in.Int("curve_val", out.curve_val);
    in.Text("hex_color", out.hex_color);
    in.Float("chroma_range", out.chroma_range);
    in.Float("chroma_hue_range", out.chroma_hue_range);
    in.Bool("rotation", out.rotation);
    in.Int("is_loop", out.is_loop);
    in.Float("xoffset", out.xoffset);
    in.Float("yoffset", out.yoffset);
    in.Float("zoffset", out.zoffset);
    in.Float("scale", out.scale);
    in.Float("pitch", out.pitch);
    in.Float("roll", out.roll);
    in.Float("yaw", out.yaw);
}

void ReadOptIn(const MemberReader& in, OptIn& out) {
    in.Int("action_type", out.action_type);
    in.Text("userPhone", out.userPhone);
    in.Text("userEmail", out.userEmail);
}

void ReadCallIn(const MemberReader& in, CallIn& out) {
    in.Int("action_type", out.action_type);
    in.Text("mobile_no", out.mobile_no);
    in.Text("email_id", out.email_id);
    in.Text("url", out.url);
    in.Text("extBrowser", out.extBrowser);
}

// Leaves `out` untouched when the member is absent or null. The nested reader gets the full path
// so far, so errors deeper down still name the member from the root.
template <class Record>
void ReadNested(const MemberReader& in, std::string_view name, Record& out,
                void (*read)(const MemberReader&, Record&)) {
    if (const json* nested = in.Object(name)) {
        read(MemberReader(*nested, in.PathOf(name)), out);
    }
}

// Members are read in this order, so when several have wrong types the first one here is reported.
void ReadMarker(const MemberReader& in, MarkerInfo& out) {
    in.Int("active", out.active);
    in.Int("error_code", out.error_code);
    in.Text("assets_url", out.assets_url);
    in.Text("assets_name", out.assets_name);
    in.Text("marker_type", out.marker_type);
    in.Int("premium", out.premium);
    in.Bool("isCylinder", out.isCylinder);
    ReadNested(in, "videoData", out.videoData, ReadVideoData);
    // "socialData" is left to ReadSocialGroups.
    in.Int("activity_type", out.activity_type);
    in.Bool("on_exit", out.on_exit);
    in.Int("duration", out.duration);
    in.Text("message", out.message);
    in.Text("button_text", out.button_text);
    ReadNested(in, "Opt_in", out.Opt_in, ReadOptIn);
    ReadNested(in, "call_in_action", out.call_in_action, ReadCallIn);
    in.Float("SideLength", out.SideLength);
    in.Float("BottomDiameter", out.BottomDiameter);
    in.Float("TopDiameter", out.TopDiameter);
}

void ReadCatalogueItem(const MemberReader& in, Markerless& out) {
    in.Text("title", out.title);
    in.Text("assetbundle", out.assetbundle);
    in.Text("thumbnail", out.thumbnail);
    in.Float("scale", out.scale);
}

void ReadMarkerlessList(const MemberReader& in, MarkerlessList& out) {
    const json* items = in.Array("markerless");
    if (items == nullptr) {
        return;
    }
    const std::string path = in.PathOf("markerless");
    for (std::size_t i = 0; i < items->size(); ++i) {
        const json& item = (*items)[i];
        const std::string item_path = path + "[" + std::to_string(i) + "]";
        // Elements do not pass through Find, so a null element is an error here, unlike a null
        // member: "list.markerless[2]" is null, expected an object.
        if (!item.is_object()) {
            throw ReplyError("reply member \"" + item_path + "\" is " +
                             std::string(core::KindName(item)) + ", expected an object");
        }
        // The element is appended first and filled in place. If a member then throws, the
        // half-filled element goes away with the whole record in ReadRecord.
        ReadCatalogueItem(MemberReader(item, item_path), out.markerless.emplace_back());
    }
}

void ReadCatalogue(const MemberReader& in, MarkerlessData& out) {
    ReadNested(in, "list", out.list, ReadMarkerlessList);
}

// Parses the reply, checks it is an object and fills a fresh record with `read`.
template <class Record>
ReadResult<Record> ReadRecord(std::string_view text, void (*read)(const MemberReader&, Record&)) {
    auto tree = core::ParseReplyJson(text);
    if (!tree) {
        return ReadResult<Record>::Failure(tree.Error());
    }
    if (!tree->is_object()) {
        return ReadResult<Record>::Failure("reply is " + std::string(core::KindName(*tree)) +
                                           ", expected a JSON object");
    }
    try {
        // Local to the try block, so a reading that fails halfway drops the partly filled record.
        Record record;
        read(MemberReader(*tree, ""), record);
        return ReadResult<Record>::Success(std::move(record));
    } catch (const ReplyError& error) {
        return ReadResult<Record>::Failure(error.what());
    }
}

}  // namespace

ReadResult<MarkerInfoRef> ReadMarkerInfo(std::string_view reply_text) {
    auto record = ReadRecord<MarkerInfo>(reply_text, ReadMarker);
    if (!record) {
        return ReadResult<MarkerInfoRef>::Failure(record.Error());
    }
    // Each successful call makes its own shared record, so two readings of the same text share
    // nothing.
    return ReadResult<MarkerInfoRef>::Success(std::make_shared<MarkerInfo>(std::move(*record)));
}

ReadResult<MarkerlessData> ReadMarkerlessData(std::string_view reply_text) {
    return ReadRecord<MarkerlessData>(reply_text, ReadCatalogue);
}
