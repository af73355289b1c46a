/*
 * Turns status and error codes into fixed names; the views point at string literals, so they stay
 * valid for the whole run.
 */
#include "engine/core/OperationResult.h"

namespace engine {

std::string_view ToString(OperationStatus status) {
    switch (status) {
        case OperationStatus::Succeeded:
            return "Succeeded";
        case OperationStatus::Failed:
            return "Failed";
        // None leaves the switch for the final return, which also answers for a value outside the
        // enumeration. With no default label, a compiler can warn when a new enumerator has no
        // case.
        case OperationStatus::None:
            break;
    }
    return "None";
}

std::string_view ToString(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidKey:
            return "InvalidKey";
        case ErrorKind::WrongKind:
            return "WrongKind";
        case ErrorKind::Connection:
            return "Connection";
        case ErrorKind::Protocol:
            return "Protocol";
        case ErrorKind::TooLarge:
            return "TooLarge";
        case ErrorKind::Integrity:
            return "Integrity";
        case ErrorKind::Storage:
            return "Storage";
        case ErrorKind::InvalidData:
            return "InvalidData";
        case ErrorKind::Aborted:
            return "Aborted";
        case ErrorKind::Gone:
            return "Gone";
        case ErrorKind::None:
            break;
    }
    return "None";
}

}  // namespace engine
