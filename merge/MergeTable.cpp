/*
 * Reports a finished merge twice, as a table on standard output and as a JSON document. Both walk
 * the choices, the aligned blocks and the tape indices with one index, so the three must have the
 * same length and order. Takes are counted from 0 inside and shown from 1. The totals and the exit
 * code are worked out from the choices at each call, so table, document and exit code follow the
 * same rule.
 */
#include "merge/MergeTable.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "console/Console.h"

namespace {

using json = nlohmann::ordered_json;

// Two digits and the terminator fit, since an id is one byte: 0x4B gives "4B" and 5 gives "05".
std::string kindText(uint8_t id) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(id));
    return text;
}

// Rounded to milliseconds: 12.3456 gives "12.346".
std::string secondsText(const std::optional<double>& seconds) {
    if (!seconds)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *seconds);
    return text;
}

// A text wider than its column is kept whole and pushes the row to the right. The size test also
// keeps the unsigned subtraction from wrapping round.
std::string padLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string plural(unsigned count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The takes that hold the block: their numbers, a dash for each that lacks it.
std::string takesText(const AlignedBlock& aligned) {
    // With three takes and the second lacking the block this gives "1 - 3". For fewer than ten
    // takes that is 2 * takes - 1 characters, the width the table pads to.
    std::string text;
    for (size_t t = 0; t < aligned.inTake.size(); ++t)
        text += (t ? " " : "") + (aligned.inTake[t] ? std::to_string(t + 1) : std::string("-"));
    return text;
}

// The wording for the table only; the JSON carries the bare choiceName and gives the disputed
// bytes and the checksum as fields of their own. A vote may read "vote, 3 bytes disputed, checksum
// wrong".
std::string howText(const BlockChoice& choice, const AlignedBlock& aligned) {
    switch (choice.how) {
    case ChoiceHow::Vote: {
        std::string text =
            "vote, " + (choice.disputedBytes ? plural(choice.disputedBytes, "byte", "bytes") + " disputed"
                                             : std::string("no byte disputed"));
        // Kinds without a checksum have no value here, and the text then says nothing of one.
        if (choice.checksumOk)
            text += *choice.checksumOk ? ", checksum holds" : ", checksum wrong";
        return text;
    }
    case ChoiceHow::LeftOut:
        // byVote sets this flag for a single byte marked bad in every copy. Such a block may be
        // held by many takes, so the count of takes below would not explain why it was left out.
        if (choice.noByteCounts)
            return "left out: one byte, bad in every take";
        return "left out: in " + std::to_string(aligned.takesHolding()) + " of " +
               std::to_string(aligned.inTake.size()) + " takes, whole in none";
    default:
        return choiceName(choice.how);
    }
}

// The length to show for a block. A missing block has had its data cleared by byVote, so its
// length comes from the first take, in take order, that holds a copy, even though no byte of that
// copy counts.
std::optional<size_t> lengthOf(const BlockChoice& choice, const std::vector<Take>& takes,
                               const AlignedBlock& aligned) {
    if (!choice.data.empty())
        return choice.data.size();
    for (size_t t = 0; t < aligned.inTake.size(); ++t)
        if (aligned.inTake[t])
            return takes[t].blocks[*aligned.inTake[t]].data.size();
    return std::nullopt;
}

} // namespace

// Left-out blocks stand apart from the total, so blocks is always whole + voted + missing.
MergeOutcome::Counts MergeOutcome::counts() const {
    Counts c;
    for (const BlockChoice& choice : choices) {
        if (choice.how == ChoiceHow::LeftOut) {
            ++c.leftOut;
            continue;
        }
        ++c.blocks;
        // Stricter than BlockChoice::whole(): a voted block counts as voted even when no byte is
        // disputed and its checksum holds, so it still leads to exit code 2.
        c.whole += choice.how == ChoiceHow::Checksum || choice.how == ChoiceHow::Clean ? 1 : 0;
        c.voted += choice.how == ChoiceHow::Vote ? 1 : 0;
        c.missing += choice.how == ChoiceHow::Missing ? 1 : 0;
    }
    return c;
}

// Left-out blocks do not matter here: ten whole blocks and three left out give 0, while a single
// voted one gives 2.
int MergeOutcome::exitCode() const {
    const Counts c = counts();
    return c.voted || c.missing ? 2 : 0;
}

void printMergeTable(const MergeOutcome& outcome) {
    for (size_t t = 0; t < outcome.takes.size(); ++t) {
        const Take& take = outcome.takes[t];
        std::cout << "Take " << (t + 1) << ": " << take.name << ", "
                  << plural(static_cast<unsigned>(take.blocks.size()), "data block", "data blocks") << ", "
                  << take.wholeBlocks() << " whole" << (t == outcome.reference ? " (the reference)" : "")
                  << "\n";
    }
    std::cout << "\n"
              << Console::GREEN << "Block  Kind   Bytes   Seconds  "
              << padRight("Takes", 2 * outcome.takes.size()) << "  From  How" << Console::RESET << "\n";
    for (size_t c = 0; c < outcome.choices.size(); ++c) {
        const BlockChoice& choice = outcome.choices[c];
        const AlignedBlock& aligned = outcome.aligned[c];
        const std::optional<size_t> length = lengthOf(choice, outcome.takes, aligned);
        const std::optional<double> seconds = choice.seconds;
        // A choice without a place in the merged tape shows a dash, so the numbers down this
        // column may skip rows.
        const std::string index = outcome.tapeIndex[c] ? std::to_string(*outcome.tapeIndex[c]) : "-";
        std::cout << padLeft(index, 5) << "  #" << kindText(choice.id) << "  "
                  << padLeft(length ? std::to_string(*length) : "-", 6) << "  "
                  << padLeft(secondsText(seconds), 8) << "  "
                  << padRight(takesText(aligned), 2 * outcome.takes.size() - 1) << "  "
                  << padLeft(choice.fromTake ? std::to_string(*choice.fromTake + 1) : "-", 4) << "  "
                  << howText(choice, aligned) << "\n";
    }
    std::cout << "\n";
    // Missing blocks are named again below the table. byVote drops their data and take but keeps
    // kind and start time, so the gap can still be placed, in the time of the copy it looked at.
    for (size_t c = 0; c < outcome.choices.size(); ++c) {
        if (outcome.choices[c].how != ChoiceHow::Missing)
            continue;
        Console::printWarningTag();
        std::cout << ": Block #" << kindText(outcome.choices[c].id) << " at "
                  << secondsText(outcome.choices[c].seconds)
                  << " s is in no take: the merged tape has a gap there.\n";
    }
    // Reads like "12 blocks: 10 whole, 1 voted, 1 missing; 2 left out.", where the 2 are not among
    // the 12.
    const MergeOutcome::Counts counts = outcome.counts();
    std::cout << plural(counts.blocks, "block", "blocks") << ": " << counts.whole << " whole, "
              << counts.voted << " voted, " << counts.missing << " missing";
    if (counts.leftOut)
        std::cout << "; " << counts.leftOut << " left out";
    std::cout << ".\n";
}

// Where the table prints a dash for an absent value the document has null, so a reader can tell
// "none" from a text. Keys keep the order written here because `json` is the ordered variant.
std::string mergeJson(const MergeOutcome& outcome) {
    json takes = json::array();
    for (size_t t = 0; t < outcome.takes.size(); ++t) {
        const Take& take = outcome.takes[t];
        takes.push_back({{"take", t + 1},
                         {"file", take.name},
                         {"data_blocks", take.blocks.size()},
                         {"whole", take.wholeBlocks()},
                         {"reference", t == outcome.reference}});
    }
    json blocks = json::array();
    for (size_t c = 0; c < outcome.choices.size(); ++c) {
        const BlockChoice& choice = outcome.choices[c];
        const AlignedBlock& aligned = outcome.aligned[c];
        // Lists only the takes that hold the block: where the table shows "1 - 3" this is [1, 3].
        json holding = json::array();
        for (size_t t = 0; t < aligned.inTake.size(); ++t)
            if (aligned.inTake[t])
                holding.push_back(t + 1);
        const std::optional<size_t> length = lengthOf(choice, outcome.takes, aligned);
        blocks.push_back({
            {"tape_index", outcome.tapeIndex[c] ? json(*outcome.tapeIndex[c]) : json(nullptr)},
            {"kind", kindText(choice.id)},
            {"bytes", length ? json(*length) : json(nullptr)},
            {"seconds", choice.seconds ? json(*choice.seconds) : json(nullptr)},
            {"takes", holding},
            {"from", choice.fromTake ? json(*choice.fromTake + 1) : json(nullptr)},
            {"how", choiceName(choice.how)},
            {"disputed_bytes", choice.disputedBytes},
            {"checksum_ok", choice.checksumOk ? json(*choice.checksumOk) : json(nullptr)},
        });
    }
    const MergeOutcome::Counts counts = outcome.counts();
    const json document = {
        {"version", 1},
        {"tape", outcome.tapeFile},
        {"takes", takes},
        {"blocks", blocks},
        {"totals",
         {{"blocks", counts.blocks},
          {"whole", counts.whole},
          {"voted", counts.voted},
          {"missing", counts.missing},
          {"left_out", counts.leftOut}}},
        {"exit_code", outcome.exitCode()},
    };
    // File names may hold bytes that are not valid UTF-8; dump would throw on them by default, and
    // the replace handler writes a replacement character instead. Valid non-ASCII text is written
    // as it is, not as escapes.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
