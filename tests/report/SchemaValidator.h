/*
 * Checks a JSON value against a schema and returns each mistake as a line that begins with its
 * path, such as $.blocks[0].kind. The work has two phases. The constructor walks the schema once
 * and throws on a keyword or reference it cannot handle; errors() then walks schema and value
 * together and collects messages instead of stopping at the first. Both phases look up references
 * in the one stored schema, root.
 */
#pragma once

// A validator for the part of JSON Schema (draft 2020-12) that report/report.schema.json uses: type
// (a name or a list of names), enum, const, properties, required, additionalProperties (true or
// false), items, minimum, maximum, pattern and $ref to "#/$defs/NAME"; $schema, $id, title,
// description and $defs are annotations. A schema that uses any other keyword is refused, so that no
// part of it can go unchecked. As in JSON Schema, minimum and maximum bind numbers only and pattern
// strings only (a pattern is an ECMAScript regular expression, searched anywhere in the string).

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace report_test {

// The schema is fixed at construction and errors() is const and keeps nothing between calls, so
// one validator can serve many documents.
class SchemaValidator {
public:
    // Throws std::invalid_argument when the schema uses a keyword outside the subset.
    explicit SchemaValidator(nlohmann::json schema) : root(std::move(schema)) { checkKeywords(root, "#"); }

    // What makes `instance` invalid, one line each with where; empty when it is valid.
    std::vector<std::string> errors(const nlohmann::json& instance) const {
        std::vector<std::string> found;
        validate(root, instance, "$", found);
        return found;
    }

private:
    using json = nlohmann::json;

    // JSON Schema counts a float without a fraction as an integer: 2.0 passes, while 1.5 is cut to
    // 1, differs and fails.
    static bool isInteger(const json& value) {
        if (value.is_number_integer())
            return true;
        return value.is_number_float() &&
               value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>()));
    }

    // An integer also passes as "number". An unknown type name throws here, while a value is being
    // validated, because checkKeywords looks at keywords and not at the names given to type.
    static bool hasType(const json& value, const std::string& type) {
        if (type == "null")
            return value.is_null();
        if (type == "boolean")
            return value.is_boolean();
        if (type == "integer")
            return isInteger(value);
        if (type == "number")
            return value.is_number();
        if (type == "string")
            return value.is_string();
        if (type == "array")
            return value.is_array();
        if (type == "object")
            return value.is_object();
        throw std::invalid_argument("unknown type " + type);
    }

    // Walks each subschema and throws at the first thing outside the subset, with its place in the
    // schema. It needs root to be set already, since resolve searches there.
    void checkKeywords(const json& schema, const std::string& where) const {
        static const std::set<std::string> known = {
            "$schema", "$id",       "title",    "description",          "$defs", "$ref",    "type",
            "enum",    "const",     "required", "additionalProperties", "items", "minimum", "maximum",
            "pattern", "properties"};
        if (schema.is_boolean())
            return;
        if (!schema.is_object())
            throw std::invalid_argument(where + ": a schema must be an object or a boolean");
        for (const auto& [keyword, value] : schema.items()) {
            if (!known.count(keyword))
                throw std::invalid_argument(where + ": keyword " + keyword + " is outside the subset");
            // The keys under these two are names chosen by the schema's author, not keywords, so
            // just their values are checked. A property may thus be called "format".
            if (keyword == "properties" || keyword == "$defs")
                for (const auto& [name, sub] : value.items())
                    checkKeywords(sub, where + "/" + keyword + "/" + name);
            if (keyword == "items")
                checkKeywords(value, where + "/items");
            if (keyword == "additionalProperties" && !value.is_boolean())
                throw std::invalid_argument(where + ": additionalProperties must be true or false");
            // Called for its exceptions alone. The target is checked when the walk comes to $defs,
            // and not following it here keeps a definition that refers to itself from looping.
            if (keyword == "$ref")
                resolve(value.get<std::string>());
        }
    }

    // Returns a reference into root, valid as long as the validator lives. "#/$defs/event" is
    // looked up as "event"; the rest after the prefix is taken as one key, not as a path.
    const json& resolve(const std::string& ref) const {
        const std::string prefix = "#/$defs/";
        // rfind with position 0 can match at the start only, so this tests for a prefix.
        if (ref.rfind(prefix, 0) != 0)
            throw std::invalid_argument("$ref " + ref + " is outside the subset");
        const auto defs = root.find("$defs");
        // Must come before the lookup below: operator[] on a const json object requires the key to
        // exist.
        if (defs == root.end() || !defs->contains(ref.substr(prefix.size())))
            throw std::invalid_argument("$ref " + ref + " names nothing");
        return (*defs)[ref.substr(prefix.size())];
    }

    // Applies each keyword that is present to the value and appends to found; a keyword that does
    // not fit the kind of value is passed over. It calls itself with a longer path for members and
    // elements.
    void validate(const json& schema, const json& value, const std::string& where,
                  std::vector<std::string>& found) const {
        if (schema.is_boolean()) {
            if (!schema.get<bool>())
                found.push_back(where + ": nothing is allowed here");
            return;
        }
        // No return follows, because keywords beside a $ref apply as well as those of its target.
        if (const auto ref = schema.find("$ref"); ref != schema.end())
            validate(resolve(ref->get<std::string>()), value, where, found);
        if (const auto type = schema.find("type"); type != schema.end()) {
            bool any = false;
            // A single name is wrapped into a list of one, so both forms of type share the loop.
            // One matching name is enough.
            for (const json& name : type->is_array() ? *type : json::array({*type}))
                any = any || hasType(value, name.get<std::string>());
            if (!any) {
                found.push_back(where + ": " + value.dump() + " is not of type " + type->dump());
                // A value of the wrong type gets this one message and no more from this schema;
                // the checks below would report the same mistake again.
                return;
            }
        }
        // Numbers compare by value, so 1.0 satisfies a const of 1.
        if (const auto constant = schema.find("const"); constant != schema.end() && *constant != value)
            found.push_back(where + ": " + value.dump() + " is not " + constant->dump());
        if (const auto options = schema.find("enum"); options != schema.end()) {
            bool any = false;
            for (const json& option : *options)
                any = any || option == value;
            if (!any)
                found.push_back(where + ": " + value.dump() + " is none of " + options->dump());
        }
        if (value.is_number()) {
            // Both bounds are inclusive: with a maximum of 255, 255 passes and 256 is reported.
            const double number = value.get<double>();
            if (const auto low = schema.find("minimum"); low != schema.end() && number < low->get<double>())
                found.push_back(where + ": " + value.dump() + " is below " + low->dump());
            if (const auto high = schema.find("maximum");
                high != schema.end() && number > high->get<double>())
                found.push_back(where + ": " + value.dump() + " is above " + high->dump());
        }
        if (value.is_string()) {
            if (const auto pattern = schema.find("pattern");
                pattern != schema.end() &&
                !std::regex_search(value.get<std::string>(), std::regex(pattern->get<std::string>())))
                found.push_back(where + ": " + value.dump() + " does not match " + pattern->dump());
        }
        if (value.is_object()) {
            const auto properties = schema.find("properties");
            // Independent of properties: a required name need not be described there.
            if (const auto required = schema.find("required"); required != schema.end())
                for (const json& name : *required)
                    if (!value.contains(name.get<std::string>()))
                        found.push_back(where + ": " + name.get<std::string>() + " is missing");
            // Judged against the properties of this same schema object. Members described only in
            // the target of a $ref beside it count as additional here. Without the keyword,
            // unknown members are allowed and not looked into.
            const auto additional = schema.find("additionalProperties");
            for (const auto& [name, member] : value.items()) {
                if (properties != schema.end() && properties->contains(name))
                    validate((*properties)[name], member, where + "." + name, found);
                else if (additional != schema.end() && !additional->get<bool>())
                    found.push_back(where + ": " + name + " is not allowed");
            }
        }
        if (value.is_array()) {
            // One schema holds for all elements, and an empty array passes.
            if (const auto items = schema.find("items"); items != schema.end())
                for (size_t i = 0; i < value.size(); ++i)
                    validate(*items, value[i], where + "[" + std::to_string(i) + "]", found);
        }
    }

    // The whole schema, kept because references are resolved from its top, however deep the walk
    // is.
    json root;
};

} // namespace report_test
