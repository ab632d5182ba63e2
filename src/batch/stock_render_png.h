#pragma once

namespace tessary {

class JobSimulation;
class MessageSink;
class PendingFile;
class TextOutput;

// Writes the shaded stock of a finished simulation as a PNG into the staged
// file; false after a message naming it.
bool WriteStockRenderPng(const JobSimulation& simulation, PendingFile& file, MessageSink& messages,
                         TextOutput& output);

}  // namespace tessary
