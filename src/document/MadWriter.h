#pragma once

#include <cstdint>
#include <vector>

#include "MadDocument.h"
#include "MadStatus.h"

namespace orbel {

// Saving is always these three steps in this order: RebuildStringTable,
// ComputeChunkSizes, WriteMadFile. SaveMadFile runs them.

// Replaces the string table by the names of the document: each marker's name
// followed by its joint maps' names, then the curve names, each with a 0 byte.
// Equal names are not shared.
void RebuildStringTable(MadDocument& doc);

// Sets the payload size of the six chunks and the FORM size. Fails, leaving
// the sizes unchanged, when one of them would not fit a signed 32-bit number:
// such a document cannot be written in this format.
MadStatus ComputeChunkSizes(MadDocument& doc);

// Writes the document to doc.FileName through a temporary file in the same
// folder that replaces the target only once it was written whole and flushed
// to disk (or in place, with a backup; see SafeFileWriter); on failure the old
// file is intact and the message names the file and the reason. `notice`
// hears of a backup that an earlier save which did not finish left.
MadStatus WriteMadFile(const MadDocument& doc, const MadMessageSink& notice = {});

// The bytes WriteMadFile would write.
std::vector<std::uint8_t> WriteMadBytes(const MadDocument& doc);

// RebuildStringTable, ComputeChunkSizes and WriteMadFile.
MadStatus SaveMadFile(MadDocument& doc, const MadMessageSink& notice = {});

}  // namespace orbel
