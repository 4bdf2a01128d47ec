#pragma once

// Reads the fields of a received message many bytes to a compare, for the message check's common case: a
// whole, well-formed line. It never decides anything else; the check's field-by-field reading does.

// How wide the skim reads; Scalar leaves every line to the field-by-field reading.
enum class FieldSkimLevel { Scalar, Avx2, Avx512 };

// The widest level this processor runs.
FieldSkimLevel FieldSkimWidestLevel();

struct FieldSkim {
    int lineFeed = 0; // offset of the line feed that ends the fields
    int fields = 0; // the fields before it, those counted before the skim's start included
};

// Skims count bytes from bytes[from], the start of a field (or of the line feed that ends the fields), with
// fields already counted before it. True, with out filled, only when the field-by-field reading of the same
// bytes would reach that line feed refusing nothing, with the same count. False when it would not, when the
// line goes on past count, and for lines odd enough to be left to it (a value near its size limit).
bool SkimMessageFields(FieldSkimLevel level, const unsigned char* bytes, int from, int count, int fields,
                       FieldSkim& out);
