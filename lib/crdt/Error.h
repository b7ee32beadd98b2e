#pragma once

// Errors of the CRDT library. Every fallible operation returns Result<T>; the library
// throws nothing across its interface. An operation that fails leaves the document
// exactly as it was.

#include <expected>
#include <string>

namespace lumivarka::crdt {

enum class ErrorCode {
    InvalidArgument, // a value the operation cannot take (empty actor id, start after end, ...)
    InvalidUtf8, // text that is not well-formed UTF-8
    ObjectNotFound, // no object with that id in this document
    WrongObjectType, // e.g. a map operation on a text object
    OutOfRange, // an index or position past the end of a list or text
    UnknownHeads, // heads that are not in this document's history
    InvalidChange, // a change that contradicts itself or the document's history
    MissingDependencies, // changes whose dependencies are neither in the document nor in the batch
    InvalidSave, // bytes that are not a save, or a damaged one (cut off, altered, malformed)
    UnsupportedVersion, // a save in a format version newer than this library reads
};

struct Error {
    ErrorCode code;
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> makeError(ErrorCode code, std::string message)
{
    return std::unexpected(Error{code, std::move(message)});
}

} // namespace lumivarka::crdt
