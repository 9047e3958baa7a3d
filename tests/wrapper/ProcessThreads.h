#pragma once

// This process's threads as the kernel lists them, for tests of the plug-in's own threads.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace korvalith::test
{
/** How often each of this process's threads other than the calling one has gone to sleep and
    been woken so far (its voluntary context switches), by thread ID, with the thread's name.
*/
inline std::map<std::string, std::pair<std::string, long>> wakeUpsOfOtherThreads()
{
    const std::string tasks = "/proc/self/task";
    const auto self = std::to_string ((long) syscall (SYS_gettid));
    std::map<std::string, std::pair<std::string, long>> threads;

    if (auto* directory = opendir (tasks.c_str()))
    {
        while (auto* entry = readdir (directory))
        {
            const std::string id = entry->d_name;

            if (id == "." || id == ".." || id == self)
                continue;

            std::ifstream comm (tasks + "/" + id + "/comm");
            std::string name;
            std::getline (comm, name);

            std::ifstream status (tasks + "/" + id + "/status");

            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    threads[id] = { name, std::stol (line.substr (line.find (':') + 1)) };
        }

        closedir (directory);
    }

    return threads;
}

/** Whether one of this process's other threads is the framework's plug-in message thread. Its
    name ("JUCE Plugin Message Thread") is longer than the kernel's 15 bytes, so naming it fails
    and it keeps the name of the program, like its main thread: in these test programs, where
    every other thread is named, it is the only other thread with the program's name.
*/
inline bool pluginMessageThreadIsRunning()
{
    std::ifstream comm ("/proc/self/comm");
    std::string programName;
    std::getline (comm, programName);
    const auto mainThread = std::to_string ((long) getpid());

    for (const auto& [id, thread] : wakeUpsOfOtherThreads())
        if (id != mainThread && thread.first == programName)
            return true;

    return false;
}

/** The wake-ups of this process's other threads while `sleep` runs, and a text naming each thread's. */
template <typename Sleep>
std::pair<long, std::string> wakeUpsDuring (Sleep&& sleep)
{
    const auto before = wakeUpsOfOtherThreads();
    sleep();

    long wakeUps = 0;
    std::string perThread;

    for (const auto& [id, thread] : wakeUpsOfOtherThreads())
    {
        const auto found = before.find (id);
        const auto count = thread.second - (found != before.end() ? found->second.second : 0);
        wakeUps += count;
        perThread += " " + thread.first + " (" + id + "): " + std::to_string (count);
    }

    return { wakeUps, perThread };
}
} // namespace korvalith::test
