/*
 * Walks the given arguments against the schema's properties, then the schema's required names
 * against the arguments, and returns the first problem met as a sentence part for the agent.
 * hasType and typeName read the same type names, so a type added to one needs adding to the other.
 * Types are checked one level deep: the members of an object argument and the contents of a list's
 * entries are not looked into.
 */
#include "vantled/base/ToolArguments.h"

namespace tool_arguments {

namespace {

const char *typeName(const std::string &type)
{
    if (type == "string")
        return "a text";
    if (type == "array")
        return "a list";
    if (type == "boolean")
        return "true or false";
    if (type == "number" || type == "integer")
        return "a number";
    // A type not named above is described as an object, in step with hasType, which then asks for
    // one.
    return "an object";
}

bool hasType(const json::Value &value, const std::string &type)
{
    if (type == "string")
        return value.isString();
    if (type == "array")
        return value.isArray();
    if (type == "boolean")
        return value.isBool();
    if (type == "integer")
        return value.isInteger();
    if (type == "number")
        return value.isNumber();
    return value.isObject();
}

bool isRequired(const json::Value &schema, const std::string &name)
{
    for (const json::Value &required : schema["required"].asArray())
        if (required.asString() == name)
            return true;
    return false;
}

} // namespace

std::string problem(const json::Value &schema, const json::Value &arguments)
{
    if (!arguments.isObject())
        return "the arguments must be an object";
    const json::Value &properties = schema["properties"];
    for (const auto &[name, value] : arguments.asObject()) {
        const json::Value &property = properties[name];
        // A name the schema doesn't list finds no property object, which is how unknown arguments
        // are caught.
        if (!property.isObject())
            return "unknown argument: " + name;
        // Null passes here for an optional argument; for a required one it goes on to the type
        // check and fails there.
        if (value.isNull() && !isRequired(schema, name))
            continue;
        const std::string &type = property["type"].asString();
        if (!hasType(value, type))
            return name + " must be " + typeName(type);
        // The size counts bytes, not characters: "é" in UTF-8 counts as two.
        if (type == "string" && property["maxLength"].isInteger()
            && value.asString().size() > size_t(property["maxLength"].asInt()))
            return name + " is longer than " + std::to_string(property["maxLength"].asInt()) + " bytes";
        if (type == "array") {
            if (property["maxItems"].isInteger() && value.size() > size_t(property["maxItems"].asInt()))
                return name + " holds more than " + std::to_string(property["maxItems"].asInt()) + " entries";
            const std::string &itemType = property["items"]["type"].asString();
            // Stops at the first entry of the wrong type; an empty list passes whatever its item
            // type.
            for (const json::Value &item : value.asArray())
                if (!hasType(item, itemType))
                    return "each of " + name + " must be " + typeName(itemType);
        }
    }
    // Comes last, so a call with a misspelt name hears of the unknown argument before the missing
    // one. Presence is enough here, as the type was checked above.
    for (const json::Value &name : schema["required"].asArray())
        if (!arguments.find(name.asString()))
            return "missing argument: " + name.asString();
    return {};
}

} // namespace tool_arguments
