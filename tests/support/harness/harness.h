// Test harness for the dissector plug-ins: builds frames, writes captures with libpcap,
// runs the installed tshark with a chosen set of plug-ins and parses what it prints.
//
// Each decode() installs the plug-ins into a fresh temporary HOME, writes the frames into
// one capture and runs tshark four times over it (PDML tree, columns with a tree, columns
// without a tree, columns without a tree in two passes). Anything suspicious on stderr or
// a non-zero exit status throws std::runtime_error, which GoogleTest reports as a failure.
//
// The one header the tests include; the parts:
#pragma once

#include "assertions.h"   // gtest assertions on a decoded frame
#include "baseline.h"     // expected outputs kept in files
#include "bit_writer.h"   // unaligned PER writer
#include "bytes.h"        // building frames
#include "decoded.h"      // Field, Frame, Decoded
#include "pcap_writer.h"  // captures
#include "plugin_set.h"   // the plug-ins of the build
#include "run.h"          // what a run installs
#include "text.h"         // split
#include "tshark.h"       // running tshark
