// The schema of the report and the validator of its subset of JSON Schema: a report of every kind of
// block and event is valid, each kind of mistake in one is found, and a schema beyond the subset is
// refused.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "report/JsonReport.h"
#include "tests/report/SchemaValidator.h"

namespace {

using json = nlohmann::json;
using report_test::SchemaValidator;

// Holds the report's writer and its schema against each other. schemaDocument reads the schema
// from disk, reportDocument builds a full report and parses the text that JsonReport writes, and
// SchemaValidator compares the two. The tests first show that real reports pass, then spoil one
// place at a time and expect exactly one message. The last test gives the validator schemas that
// it has to refuse when it is constructed.
json schemaDocument() {
    std::ifstream in(REPORT_SCHEMA);
    return json::parse(in);
}

// A report of a rip with a block of each placement, a checksum, and one event of every kind.
json reportDocument() {
    std::vector<BlockRecord> records(3);
    records[0].id = 0x10;
    records[0].placement = Placement::Block;
    records[0].tapeIndex = 2;
    records[0].checksum = 0xA5;
    records[0].checksumOk = false;
    records[0].byteCount = 19;
    records[1].id = 0x20;
    records[1].placement = Placement::Pause;
    records[1].tapeIndex = 2;
    records[2].placement = Placement::Declined;
    // Tries each value that a byte can hold and keeps those for which ripEventName has a name, so
    // a newly named kind gets into the report without a change here.
    for (unsigned kind = 0; kind < 256; ++kind) {
        if (!ripEventName(static_cast<RipEventKind>(kind)))
            continue;
        RipEvent event;
        event.kind = static_cast<RipEventKind>(kind);
        // Each event gets all of these details, whatever its kind, so that the optional members
        // are put to the test as well.
        event.bit = 3;
        event.value = 1;
        event.how = Prediction::CycleSum;
        event.asked = true;
        event.answer = '1';
        records[0].events.push_back(event);
    }
    JsonReport report({"-wav", "a.wav"}, "robust", "a.wav");
    report.setRecording({"a.wav", true, 44100, 16, 1, 1000});
    report.setBlocks(records);
    report.setError("Error writing TSX file...");
    return json::parse(report.text());
}

TEST(ReportSchema, AReportOfEveryKindIsValid) {
    const SchemaValidator schema(schemaDocument());
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // messages.
    EXPECT_EQ(schema.errors(reportDocument()), std::vector<std::string>{});
    // A report of a run that failed before the header was read.
    JsonReport failed({"-wav", "missing.wav"}, "standard", "missing.wav");
    failed.setError("Error loading WAV file...");
    EXPECT_EQ(schema.errors(json::parse(failed.text())), std::vector<std::string>{});
}

TEST(ReportSchema, EveryKindOfEventIsNamedInIt) {
    // Has to be a copy: the parsed document is a temporary that is gone after this statement.
    const json kinds = schemaDocument()["$defs"]["event"]["properties"]["kind"]["enum"];
    // Checks one direction, that each named kind is in the schema's enum. A name in the enum that
    // no kind uses would not be noticed.
    for (unsigned kind = 0; kind < 256; ++kind) {
        if (const char* name = ripEventName(static_cast<RipEventKind>(kind))) {
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), name), kinds.end()) << name;
        }
    }
}

// A case names a place by JSON pointer, what to put there and how the message must begin. The
// pointers with /blocks/0 lead to the first record of reportDocument, the one that has the events.
TEST(ReportSchema, EachMistakeIsFound) {
    struct Case {
        const char* pointer;
        json value; // null with `remove` set removes the member
        bool remove;
        const char* error;
    };
    // A null value with remove unset is itself a mistake, as for /blocks/0/events, where the
    // member stays but has the wrong type.
    const std::vector<Case> cases = {
        {"/version", "1", false, "$.version: \"1\" is not 1"},
        {"/version", 2, false, "$.version: 2 is not 1"},
        {"/totals/blocks", nullptr, true, "$.totals: blocks is missing"},
        {"/recording/extra", 1, false, "$.recording: extra is not allowed"},
        {"/recording/front_end", "fast", false, "$.recording.front_end: \"fast\" is none of"},
        {"/recording/arguments/0", 1, false, "$.recording.arguments[0]: 1 is not of type \"string\""},
        {"/recording/sample_rate", -1, false, "$.recording.sample_rate: -1 is below 0"},
        {"/blocks/0/kind", "4b", false, "$.blocks[0].kind: \"4b\" does not match"},
        {"/blocks/0/placement", "tape", false, "$.blocks[0].placement: \"tape\" is none of"},
        {"/blocks/0/checksum", 256, false, "$.blocks[0].checksum: 256 is above 255"},
        {"/blocks/0/bytes", 1.5, false, "$.blocks[0].bytes: 1.5 is not of type \"integer\""},
        {"/blocks/0/events", nullptr, false, "$.blocks[0].events: null is not of type \"array\""},
        {"/blocks/0/events/0/kind", "lost_bit", false, "$.blocks[0].events[0].kind: \"lost_bit\" is none of"},
        {"/blocks/0/events/0/answer", "10", false, "$.blocks[0].events[0].answer: \"10\" does not match"},
        {"/blocks/0/events/0/value", 2, false, "$.blocks[0].events[0].value: 2 is none of"},
        {"/error", false, false, "$.error: false is not of type"},
    };
    const SchemaValidator schema(schemaDocument());
    for (const Case& c : cases) {
        // Built anew for each case, so that the mistakes do not add up.
        json document = reportDocument();
        const json::json_pointer pointer(c.pointer);
        // A member can be erased only through its parent: for /totals/blocks, the key "blocks" is
        // removed from /totals.
        if (c.remove)
            document[pointer.parent_pointer()].erase(pointer.back());
        else
            document[pointer] = c.value;
        const std::vector<std::string> errors = schema.errors(document);
        // Exactly one message is wanted, so a mistake must not be reported a second time by
        // another keyword. It also guards the errors[0] below.
        ASSERT_EQ(errors.size(), 1u) << c.pointer;
        // Compares the beginning only, so the table need not repeat the lists and patterns that
        // the schema prints at the end of a message.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
}

TEST(ReportSchema, ASchemaBeyondTheSubsetIsRefused) {
    EXPECT_THROW(SchemaValidator{json::parse(R"({"oneOf": [{"type": "null"}]})")}, std::invalid_argument);
    // The unknown keyword sits inside a property, which shows that the check goes down into
    // subschemas.
    EXPECT_THROW(SchemaValidator{json::parse(R"({"properties": {"a": {"format": "date"}}})")},
                 std::invalid_argument);
    // The first reference has the wrong prefix; the next has the right one but names a definition
    // that does not exist.
    EXPECT_THROW(SchemaValidator{json::parse(R"({"$ref": "other.json#/x"})")}, std::invalid_argument);
    EXPECT_THROW(SchemaValidator{json::parse(R"({"$ref": "#/$defs/missing"})")}, std::invalid_argument);
    EXPECT_THROW(SchemaValidator{json::parse(R"({"additionalProperties": {"type": "null"}})")},
                 std::invalid_argument);
    // The counterpart to the refusals: the report's own schema stays within the subset.
    EXPECT_NO_THROW(SchemaValidator{schemaDocument()});
}

} // namespace
