// Standard input and output as bytes, for the tools that copy them.
#pragma once

// Turns off the Windows C runtime's text mode on standard input and output (which turns
// LF into CR LF and stops reading at byte 26); elsewhere the streams are bytes already.
void MakeStandardStreamsBinary();
