/*
 * Turns the block records of a rip into an indented JSON document and reads such a document back
 * into a summary. On the way out, writeTo dumps a head, then one block at a time through
 * DocumentBuilder, then the totals and the error, so the three pieces of text must join into one
 * valid object. On the way back, readSummary insists on the version, the totals and the error
 * field, and takes the rest leniently through small field readers. Verdicts, seconds and totals
 * are derived from the records while writing and are not stored in them. Both directions share the
 * name functions and the table of totals, which keeps the spelling of each name in one place.
 */
#include "report/JsonReport.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "tzx/SafeFileOutput.h"

namespace {

// Insertion order: the document reads top down as the rip went.
using json = nlohmann::ordered_json;

// An event kind for which ripEventName has no name is written under the general name, so the field
// is a string in each event.
const char* kindName(RipEventKind kind) {
    const char* name = ripEventName(kind);
    return name ? name : "other_warning";
}

// The switch has no default, so a compiler can warn when a new placement is not handled. Declined
// leaves the switch and shares the final return, which also gives a value outside the enum a name.
const char* placementName(Placement placement) {
    switch (placement) {
    case Placement::Block:
        return "block";
    case Placement::Pause:
        return "pause";
    case Placement::Skipped:
        return "skipped";
    case Placement::Declined:
        break;
    }
    return "declined";
}

// The kinds of event that settle or assume a bit's value.
bool givesValue(RipEventKind kind) {
    // For any other kind the document holds null as the value, so that a 0 there is not taken for
    // a bit that was read.
    return kind == RipEventKind::PredictedBit || kind == RipEventKind::AnsweredBit ||
           kind == RipEventKind::StartBitAssumed || kind == RipEventKind::StopBitAssumed;
}

// A question that the run did not put: a bad bit or bad syncs that nothing else settled.
bool unaskedQuestion(const RipEvent& event) {
    // An event that was put to the user has asked set and does not count, whatever its kind.
    // Totals::of uses this for skipped_questions.
    return !event.asked &&
           (event.kind == RipEventKind::AbandonedBit || event.kind == RipEventKind::SyncRefused);
}

template <typename T> json orNull(const std::optional<T>& value) {
    // The test is for presence, not content: an optional bool that holds false is written as
    // false, and only an empty one as null. Both arms are spelled as json because the conditional
    // needs one common type.
    return value ? json(*value) : json(nullptr);
}

// The null test comes first because a JSON string cannot be built from a null pointer;
// predictionName returns one for Prediction::None.
json orNull(const char* text) {
    return text ? json(text) : json(nullptr);
}

// Holds the sample rate because blocks and events both need it to give their positions in seconds.
class DocumentBuilder {
public:
    explicit DocumentBuilder(uint32_t sampleRate) : sampleRate(sampleRate) {}

    json seconds(uint64_t sample) const {
        // A rate of 0 stands for unknown and gives null instead of a division by zero. The cast
        // comes before the division to keep the fraction: sample 22050 at 44100 gives 0.5, where
        // whole numbers would give 0.
        return sampleRate ? json(static_cast<double>(sample) / sampleRate) : json(nullptr);
    }

    // Braces around name and value pairs make an object whose fields keep this order. A negative
    // bit means the event has no bit position, and a zero answer means no key was given; both
    // become null. The answer goes through a one-character string, since a bare char would be
    // written as a number.
    json event(const RipEvent& e) const {
        return {
            {"kind", kindName(e.kind)},
            {"pulse", e.pulse},
            {"sample", e.sample},
            {"seconds", seconds(e.sample)},
            {"byte", e.byteIndex},
            {"bit", e.bit < 0 ? json(nullptr) : json(e.bit)},
            {"value", givesValue(e.kind) ? json(e.value) : json(nullptr)},
            {"how", orNull(JsonReport::predictionName(e.how))},
            {"asked", e.asked},
            {"answer", e.answer ? json(std::string(1, e.answer)) : json(nullptr)},
            {"warning", e.warning},
        };
    }

    json block(const BlockRecord& r) const {
        json events = json::array();
        for (const RipEvent& e : r.events)
            events.push_back(event(e));
        // An id of 0 marks a record for which no block was made. Its kind and both checksum fields
        // are then null, even if the record holds checksum values.
        const bool made = r.id != 0;
        return {
            {"kind", made ? json(JsonReport::kindOf(r)) : json(nullptr)},
            {"placement", placementName(r.placement)},
            {"tape_index", orNull(r.tapeIndex)},
            {"first_pulse", r.firstPulse},
            {"end_pulse", r.endPulse},
            {"first_sample", r.firstSample},
            {"last_sample", r.lastSample},
            {"first_seconds", seconds(r.firstSample)},
            {"last_seconds", seconds(r.lastSample)},
            {"bytes", r.byteCount},
            {"checksum", made ? orNull(r.checksum) : json(nullptr)},
            {"checksum_ok", made ? orNull(r.checksumOk) : json(nullptr)},
            {"abandoned", r.abandoned},
            {"verdict", JsonReport::verdictName(JsonReport::verdictOf(r))},
            {"events", std::move(events)},
        };
    }

private:
    uint32_t sampleRate;
};

// The totals by their names in the document, for the writer and the reader alike.
using Totals = JsonReport::Totals;
// The order of the rows is the order in the document. Each row is also required by readSummary, so
// after adding one, documents written without it are refused.
const std::pair<const char*, unsigned Totals::*> kTotalFields[] = {
    {"blocks", &Totals::blocks},
    {"whole", &Totals::whole},
    {"check", &Totals::check},
    {"failed", &Totals::failed},
    {"checksum_ok", &Totals::checksumOk},
    {"checksum_bad", &Totals::checksumBad},
    {"bad_bits", &Totals::badBits},
    {"guessed_bits", &Totals::guessedBits},
    {"abandoned_blocks", &Totals::abandonedBlocks},
    {"skipped_questions", &Totals::skippedQuestions},
    {"other_warnings", &Totals::otherWarnings},
};

} // namespace

const char* JsonReport::verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Whole:
        return "whole";
    case Verdict::Check:
        return "check";
    case Verdict::Failed:
        break;
    }
    return "failed";
}

// The null for None is part of the contract: the writer passes the result through orNull.
const char* JsonReport::predictionName(Prediction how) {
    switch (how) {
    case Prediction::FrameForward:
        return "frame_forward";
    case Prediction::CycleSum:
        return "cycle_sum";
    case Prediction::LastBitZero:
        return "last_bit_zero";
    case Prediction::None:
        break;
    }
    return nullptr;
}

std::string JsonReport::kindOf(const BlockRecord& record) {
    if (record.id == 0)
        return "";
    // Two hex digits and the terminating zero; id 16 gives "10" and id 255 gives "FF". The digits
    // are upper case, and readBlock accepts no others.
    char kind[3];
    std::snprintf(kind, sizeof kind, "%02X", static_cast<unsigned>(record.id));
    return kind;
}

JsonReport::Verdict JsonReport::verdictOf(const BlockRecord& record) {
    // Comparing the optional with false is true only when it holds false. A block whose checksum
    // was never judged has an empty optional and does not fail here.
    if (record.id == 0 || record.abandoned || record.checksumOk == false)
        return Verdict::Failed;
    // Any event at all, even one without the warning flag, takes a block from whole to check.
    return record.events.empty() ? Verdict::Whole : Verdict::Check;
}

// Each record lands in exactly one of whole, check and failed, so these three add up to blocks.
// The event counts are independent of that and of each other: an abandoned bit with a warning that
// was not asked about counts in both skippedQuestions and otherWarnings.
JsonReport::Totals JsonReport::Totals::of(const std::vector<BlockRecord>& records) {
    Totals t;
    for (const BlockRecord& record : records) {
        ++t.blocks;
        switch (verdictOf(record)) {
        case Verdict::Whole:
            ++t.whole;
            break;
        case Verdict::Check:
            ++t.check;
            break;
        case Verdict::Failed:
            ++t.failed;
            break;
        }
        // The first test is for presence, the dereference below for the result. A block without a
        // checksum result counts on neither side, so the two counts may add up to less than
        // blocks.
        if (record.id != 0 && record.checksumOk)
            ++(*record.checksumOk ? t.checksumOk : t.checksumBad);
        t.abandonedBlocks += record.abandoned ? 1 : 0;
        for (const RipEvent& event : record.events) {
            t.badBits += event.kind == RipEventKind::BadBit ? 1 : 0;
            t.guessedBits += event.kind == RipEventKind::PredictedBit ? 1 : 0;
            t.skippedQuestions += unaskedQuestion(event) ? 1 : 0;
            // Bad bits have their own count and are left out here so that they are not counted
            // twice.
            t.otherWarnings += event.warning && event.kind != RipEventKind::BadBit ? 1 : 0;
        }
    }
    return t;
}

JsonReport::JsonReport(std::vector<std::string> arguments, std::string frontEnd, std::string wavFileName)
    : arguments(std::move(arguments)), frontEnd(std::move(frontEnd)) {
    // Only the file name is set here. The numbers of the recording stay null in the document until
    // headerRead is set.
    recording.fileName = std::move(wavFileName);
}

namespace {

// A name need not be UTF-8: a byte that starts no valid sequence becomes U+FFFD.
std::string dumped(const json& value) {
    // Two spaces of indent, with non-ASCII text left as it is. The replace handler matters: with
    // the default one, dump throws on invalid UTF-8.
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

} // namespace

void JsonReport::writeTo(std::ostream& out) const {
    // The document as one dump would indent it, written a block at a time: a tape of many short
    // blocks does not build the whole document in memory first.
    const DocumentBuilder builder(recording.headerRead ? recording.sampleRate : 0);
    // Without a header the numbers would be mere defaults, so they are written as null; the
    // builder gets a rate of 0 for the same reason and writes null seconds.
    const auto ifRead = [this](auto value) { return recording.headerRead ? json(value) : json(nullptr); };
    const json head = {
        {"version", kVersion},
        {"recording",
         {
             {"file", recording.fileName.empty() ? json(nullptr) : json(recording.fileName)},
             {"sample_rate", ifRead(recording.sampleRate)},
             {"bits_per_sample", ifRead(recording.bitsPerSample)},
             {"channels", ifRead(recording.channels)},
             {"samples", ifRead(recording.samples)},
             {"front_end", frontEnd},
             {"arguments", arguments},
         }},
    };
    // The text needs a name of its own because the view taken of it below does not own its
    // characters. The head is never an empty object, so its dump ends in a line end and a brace,
    // the two characters cut off.
    const std::string headText = dumped(head);
    // Without its closing line end and brace.
    out << std::string_view(headText).substr(0, headText.size() - 2) << ",\n  \"blocks\": [";
    for (size_t b = 0; b < blocks.size(); ++b) {
        out << (b ? ",\n    " : "\n    ");
        // Each line of the block indented by two more levels (strings hold no raw line ends).
        const std::string blockText = dumped(builder.block(blocks[b]));
        size_t from = 0;
        // Each pass writes one line with its line end, then the four extra spaces for the next. A
        // field that the dump put at two spaces so ends up at six.
        for (size_t end = blockText.find('\n'); end != std::string::npos; end = blockText.find('\n', from)) {
            out.write(blockText.data() + from, static_cast<std::streamsize>(end + 1 - from));
            out << "    ";
            from = end + 1;
        }
        // The last line, the closing brace, has no line end after it, so the loop leaves it to be
        // written here.
        out.write(blockText.data() + from, static_cast<std::streamsize>(blockText.size() - from));
    }
    // With no blocks the bracket closes on the same line, as dump writes an empty array.
    out << (blocks.empty() ? "]" : "\n  ]");
    json totals = json::object();
    // Counted afresh from the blocks at each write, so the totals agree with the blocks listed
    // above them.
    const Totals counted = Totals::of(blocks);
    for (const auto& [name, field] : kTotalFields)
        totals[name] = counted.*field;
    const json tail = {
        {"totals", totals},
        {"error", error.empty() ? json(nullptr) : json(error)},
    };
    // Without its opening brace and line end.
    out << ",\n" << std::string_view(dumped(tail)).substr(2) << "\n";
}

std::string JsonReport::text() const {
    std::ostringstream out;
    writeTo(out);
    return out.str();
}

bool JsonReport::write(const std::string& fileName) const {
    return writeFileReplacing(fileName, [this](std::ostream& out) {
        writeTo(out);
        // The state of the stream after the last output tells writeFileReplacing whether all of it
        // went through.
        return static_cast<bool>(out);
    });
}

namespace {

// A missing field, a null, a negative number, a fraction or a string all come back empty, so the
// nulls of the writer need no case of their own.
template <typename T> std::optional<T> unsignedField(const nlohmann::json& object, const char* name) {
    const auto field = object.find(name);
    if (field == object.end() || !field->is_number_unsigned())
        return std::nullopt;
    return field->get<T>();
}

bool boolField(const nlohmann::json& object, const char* name) {
    const auto field = object.find(name);
    return field != object.end() && field->is_boolean() && field->get<bool>();
}

std::optional<RipEventKind> eventKindNamed(const std::string& name) {
    // Relies on the kinds being numbered without gaps from 0 and on OtherWarning being the last; a
    // kind placed after it would not be found.
    for (int k = 0; k <= static_cast<int>(RipEventKind::OtherWarning); ++k) {
        const auto kind = static_cast<RipEventKind>(k);
        if (name == ripEventName(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<Placement> placementNamed(const std::string& name) {
    // A new placement has to be added to this list as well as to placementName, or blocks that
    // carry it are dropped when read.
    for (Placement placement : {Placement::Declined, Placement::Block, Placement::Pause, Placement::Skipped})
        if (name == placementName(placement))
            return placement;
    return std::nullopt;
}

// Only an unknown or missing kind rejects the event. Any other field that is missing or of the
// wrong type leaves a zero, a false or the default of RipEvent.
std::optional<RipEvent> readEvent(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("kind") || !entry["kind"].is_string())
        return std::nullopt;
    const std::optional<RipEventKind> kind = eventKindNamed(entry["kind"].get<std::string>());
    if (!kind)
        return std::nullopt;
    RipEvent event;
    event.kind = *kind;
    event.pulse = unsignedField<uint64_t>(entry, "pulse").value_or(0);
    event.sample = unsignedField<uint64_t>(entry, "sample").value_or(0);
    event.byteIndex = unsignedField<uint64_t>(entry, "byte").value_or(0);
    // 127 is the largest value an int8_t holds. A null or a larger number leaves the default in
    // place.
    if (const auto bit = unsignedField<unsigned>(entry, "bit"); bit && *bit <= 127)
        event.bit = static_cast<int8_t>(*bit);
    // Keeps the lowest bit, so the value is 0 or 1 whatever the file says: 3 gives 1, and null
    // gives 0.
    event.value = static_cast<uint8_t>(unsignedField<unsigned>(entry, "value").value_or(0) & 1);
    const auto how = entry.find("how");
    if (how != entry.end() && how->is_string())
        for (Prediction rule : {Prediction::FrameForward, Prediction::CycleSum, Prediction::LastBitZero})
            if (how->get<std::string>() == JsonReport::predictionName(rule))
                event.how = rule;
    event.asked = boolField(entry, "asked");
    const auto answer = entry.find("answer");
    if (answer != entry.end() && answer->is_string() && answer->get<std::string>().size() == 1)
        event.answer = answer->get<std::string>()[0];
    event.warning = boolField(entry, "warning");
    return event;
}

std::optional<BlockRecord> readBlock(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("placement") || !entry["placement"].is_string())
        return std::nullopt;
    const std::optional<Placement> placement = placementNamed(entry["placement"].get<std::string>());
    if (!placement)
        return std::nullopt;
    BlockRecord record;
    record.placement = *placement;
    const auto kind = entry.find("kind");
    if (kind != entry.end() && kind->is_string()) {
        const std::string hex = kind->get<std::string>();
        // Both characters are checked before the conversion because stoul throws on text without
        // digits. Two hex digits cannot exceed 255, so the narrowing below loses nothing. A
        // malformed kind rejects the whole block, while a null one leaves the id at its default.
        if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return std::nullopt;
        record.id = static_cast<uint8_t>(std::stoul(hex, nullptr, 16));
    }
    record.tapeIndex = unsignedField<uint64_t>(entry, "tape_index");
    record.firstPulse = unsignedField<uint64_t>(entry, "first_pulse").value_or(0);
    record.endPulse = unsignedField<uint64_t>(entry, "end_pulse").value_or(0);
    record.firstSample = unsignedField<uint64_t>(entry, "first_sample").value_or(0);
    record.lastSample = unsignedField<uint64_t>(entry, "last_sample").value_or(0);
    record.byteCount = unsignedField<uint64_t>(entry, "bytes").value_or(0);
    // The range is tested before narrowing; otherwise 256 would turn into a checksum of 0.
    if (const auto checksum = unsignedField<unsigned>(entry, "checksum"); checksum && *checksum <= 0xFF)
        record.checksum = static_cast<uint8_t>(*checksum);
    // Not read with boolField, which would turn null into false: verdictOf counts false as a
    // failed block but an empty optional as no result.
    const auto checksumOk = entry.find("checksum_ok");
    if (checksumOk != entry.end() && checksumOk->is_boolean())
        record.checksumOk = checksumOk->get<bool>();
    record.abandoned = boolField(entry, "abandoned");
    const auto events = entry.find("events");
    // An event that cannot be read is skipped, and the block is kept with the others.
    if (events != entry.end() && events->is_array())
        for (const auto& item : *events)
            if (const std::optional<RipEvent> event = readEvent(item))
                record.events.push_back(*event);
    return record;
}

} // namespace

// Returns nothing when the file cannot be opened, is not a JSON object, or lacks a required field.
// A missing recording or block list is accepted and leaves those parts of the summary at their
// defaults.
std::optional<JsonReport::Summary> JsonReport::readSummary(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is not an
    // object and is refused by the next test.
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto version = document.find("version");
    const auto totals = document.find("totals");
    const auto error = document.find("error");
    // The version has to match exactly. The error field must be present even when there was no
    // error, in which case it is null.
    if (version == document.end() || *version != kVersion || totals == document.end() ||
        !totals->is_object() || error == document.end() || !(error->is_null() || error->is_string()))
        return std::nullopt;
    Summary summary;
    for (const auto& [name, field] : kTotalFields) {
        const auto count = totals->find(name);
        if (count == totals->end() || !count->is_number_unsigned())
            return std::nullopt;
        // The totals are taken as the document states them and not recounted, so they still cover
        // blocks that are skipped below.
        summary.totals.*field = count->get<unsigned>();
    }
    if (error->is_string()) {
        summary.error = error->get<std::string>();
        // Set for any string, even an empty one, so callers need not judge failure by the text.
        summary.failed = true;
    }
    const auto recording = document.find("recording");
    if (recording != document.end() && recording->is_object()) {
        const auto file = recording->find("file");
        if (file != recording->end() && file->is_string())
            summary.wavFileName = file->get<std::string>();
        const auto arguments = recording->find("arguments");
        if (arguments != recording->end() && arguments->is_array())
            for (const auto& argument : *arguments)
                if (argument.is_string())
                    summary.arguments.push_back(argument.get<std::string>());
        summary.sampleRate = unsignedField<uint32_t>(*recording, "sample_rate").value_or(0);
    }
    const auto blocks = document.find("blocks");
    // Blocks that cannot be read are left out, so a position in summary.blocks may differ from the
    // position in the document.
    if (blocks != document.end() && blocks->is_array())
        for (const auto& entry : *blocks)
            if (std::optional<BlockRecord> record = readBlock(entry))
                summary.blocks.push_back(std::move(*record));
    return summary;
}
