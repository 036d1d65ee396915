// SPDX-License-Identifier: GPL-3.0-or-later
#include <utility>

#include "core/operations/Definition.h"

namespace parvolink::operations {
namespace {

using Define = const OperationDef& (*)();

// Each operation listed by PARVOLINK_OPERATIONS becomes one row pairing its enumerator with the
// function of the same name plus "Operation", so Restore gives {Operation::Restore,
// RestoreOperation}.
#define PARVOLINK_OPERATION_ROW(name) {Operation::name, name##Operation},
constexpr std::pair<Operation, Define> kOperations[] = {
    PARVOLINK_OPERATIONS(PARVOLINK_OPERATION_ROW)};
#undef PARVOLINK_OPERATION_ROW

}  // namespace

// Finds the row by a linear scan and calls only the matching row's function; the shown definition
// functions build their definition once, as a function-local static.
const OperationDef& DefinitionOf(Operation operation) {
    for (const auto& [named, define] : kOperations) {
        if (named == operation) {
            return define();
        }
    }
    return IdentifyOperation();  // every operation is in the table
}

std::optional<std::string> CheckWithoutCard(const Job& job) {
    const OperationDef& definition = DefinitionOf(job.operation);
    // An operation without checkWithoutCard has nothing to check before a card is reached, so it
    // yields no message.
    return definition.checkWithoutCard ? definition.checkWithoutCard(job) : std::nullopt;
}

std::string_view ResultName(Result result) {
    switch (result) {
        case Result::Done:
            return "done";
        case Result::Refused:
            return "refused";
        case Result::BadInput:
            return "bad-input";
        case Result::NoResponse:
            return "no-response";
        case Result::LocalFault:
            return "local-fault";
    }
    // Reached only by a value outside the five listed results.
    return "";
}

}  // namespace parvolink::operations
