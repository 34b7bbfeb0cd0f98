#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "fmbase/Export.h"

/// \file
/// The log of the platform libraries and the module: DoLog, its level and
/// its sink.

/// One line handed to DoLog, with all of its arguments.
struct LogRecord {
    int level = 0;        ///< the line's level (1 the most important)
    std::string module;   ///< the module that wrote it ("fmbase", "logininfo", ...)
    std::string file;     ///< the source file it was written from
    int line = 0;         ///< the line of that file
    std::string macro;    ///< the name of the logging macro that wrote it
    std::u16string text;  ///< the line's text
};

/// Receives the log lines (SetLogSink).
using LogSink = std::function<void(const LogRecord&)>;

/// Which lines DoLog hands to a sink: only the lines of an enabled level
/// (IsLogLevelEnabled), or every line, whatever its level. With the former,
/// a line of a disabled level returns from DoLog after two relaxed atomic
/// loads (the level's threshold and which lines the sink takes), before any
/// lock is taken or any of its strings is read.
enum class LogSinkLines {
    Every,        ///< every line, whatever its level
    EnabledOnly,  ///< only the lines of an enabled level
};

/// Write one log line. The default sink prints it to standard error as UTF-8.
FMBASE_API void DoLog(int level, const char* module, const char* file, int line, const char* macro,
                      const char16_t* text);
/// True when lines of `level` are kept: every level from 1 up to the threshold.
FMBASE_API bool IsLogLevelEnabled(int level);

/// The platform library liblogininfo-fmbase's own names.
namespace fmbase {
/// The threshold that SetLogLevel sets, for the inline check below.
FMBASE_API extern std::atomic<int> g_logThreshold;
/// True while the sink in place was set with LogSinkLines::Every: the one
/// sink that hears a line of a disabled level whose text is empty.
FMBASE_API extern std::atomic<bool> g_logEveryLine;

/// IsLogLevelEnabled without a call, for a line on a hot path: one relaxed
/// load of the threshold.
inline bool logLevelEnabled(int level) { return level >= 1 && level <= g_logThreshold.load(std::memory_order_relaxed); }
/// Whether a line of a disabled level, with an empty text (the caller built
/// none), is to reach DoLog at all: only a sink set with LogSinkLines::Every
/// is handed it (the standard-error sink prints no empty line, a sink of
/// enabled lines only is not handed it). One relaxed load; a caller that
/// skips DoLog when this is false changes nothing any sink sees.
inline bool logEmptyLineWanted() { return g_logEveryLine.load(std::memory_order_relaxed); }
}  // namespace fmbase

/// Replace the sink; an empty function restores the standard-error sink.
/// Returns the previous sink. Safe to call from any thread; the sink is called
/// under a lock, one line at a time. `lines` tells which lines it is handed:
/// by default those of enabled levels only. The standard-error sink is
/// handed every line that has a text, whatever its level (it prints no line
/// whose text is empty).
FMBASE_API LogSink SetLogSink(LogSink sink, LogSinkLines lines = LogSinkLines::EnabledOnly);
/// Levels 1..threshold are enabled; 0 disables every level. Default 1.
FMBASE_API void SetLogLevel(int threshold);
/// The threshold SetLogLevel set last.
FMBASE_API int GetLogLevel();
