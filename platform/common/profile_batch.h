// The writes of the profile functions (profile_batch.cpp): each group of writes to one
// file lands as one rewrite under the file's lock, retried on top of the file that another
// program created meanwhile when it was missing at the lock. A single write is a group of
// one; the batch of platform/profile.h gathers the writes to its file while it lasts, and
// the reads of that file see them. Whether a name is the batch's file is FileKey's rule
// (profile_file.h), for reads, writes and a batch begun inside it alike. Why the last write
// or commit that failed did not reach the file is kept for ProfileFailureReason.
#pragma once

#include <string>
#include <string_view>

namespace common {

// One write alone, outside any batch: true when it reached the file.
bool WriteAlone(const char* file, std::string_view section, std::string_view key,
                std::string_view value);

// The text that a read of file sees while the batch that holds it is open, or null when
// no open batch holds that file.
const std::string* BatchText(const char* file);

// A write to file: None when no open batch is of that file, Pending when it waits in the
// batch for its commit, Refused when the batch could not lock its file.
enum class BatchWrite { None, Pending, Refused };
BatchWrite WriteToBatch(const char* file, std::string_view section, std::string_view key,
                        std::string_view value);

}   // namespace common
