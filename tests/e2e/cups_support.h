// A real CUPS daemon for a test, in a temporary directory of its own and reached over
// a local socket there, with raw queues whose device is a TCP listener of the test's
// own, which receives each job byte for byte.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace e2e {

// A printer's socket on 127.0.0.1: every connection's bytes, in the order they came.
class ReceiptPrinter {
public:
    ReceiptPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size))
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReceiptPrinter() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    ReceiptPrinter(const ReceiptPrinter&) = delete;
    ReceiptPrinter& operator=(const ReceiptPrinter&) = delete;

    int port() const { return port_; }
    // The jobs received whole (their connection closed) so far.
    std::vector<std::string> jobs() {
        std::lock_guard<std::mutex> hold(mutex_);
        return jobs_;
    }

private:
    void serve() {
        while (!stop_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string job;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                job.append(buf, static_cast<size_t>(n));
            }
            ::close(c);
            std::lock_guard<std::mutex> hold(mutex_);
            jobs_.push_back(job);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> jobs_;
};

// cupsd -f with its own cupsd.conf and cups-files.conf. cupsd refuses to run jobs
// as root ("User root"), so User is left out and root is the system group.
class CupsDaemon {
public:
    CupsDaemon() {
        if (::geteuid() != 0) {
            why_ = "cupsd needs root";
            return;
        }
        if (!std::filesystem::exists("/usr/sbin/cupsd") ||
            !std::filesystem::exists("/usr/bin/lp")) {
            why_ = "cupsd or lp is not installed (scripts/deps.sh installs cups and cups-client)";
            return;
        }
        char pattern[] = "/tmp/tavora_cups.XXXXXX";
        if (!::mkdtemp(pattern)) {
            why_ = "no temporary directory";
            return;
        }
        dir_ = pattern;
        ::chmod(dir_.c_str(), 0755);  // the backends run as another user
        for (const char* sub : {"run", "log", "spool", "tmp", "cache", "state"})
            std::filesystem::create_directory(dir_ + "/" + sub);
        std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket() << "\n"
                                            << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                               "<Location />\n  Order allow,deny\n  Allow all\n"
                                               "</Location>\n<Policy default>\n  <Limit All>\n"
                                               "    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/cups-files.conf")
            << "SystemGroup root\nServerRoot " << dir_ << "\nRequestRoot " << dir_
            << "/spool\nTempDir " << dir_ << "/tmp\nCacheDir " << dir_ << "/cache\nStateDir "
            << dir_ << "/state\nErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_
            << "/log/access_log\nPageLog " << dir_ << "/log/page_log\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
                    (dir_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (!waitUntil([&] { return std::filesystem::exists(socket()); }, 10s)) {
            why_ = "cupsd did not start: " + log();
            return;
        }
        ::setenv("CUPS_SERVER", socket().c_str(), 1);
        ready_ = true;
    }
    ~CupsDaemon() {
        ::unsetenv("CUPS_SERVER");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    CupsDaemon(const CupsDaemon&) = delete;
    CupsDaemon& operator=(const CupsDaemon&) = delete;

    bool ready() const { return ready_; }
    const std::string& whyNot() const { return why_; }
    std::string socket() const { return dir_ + "/run/cups.sock"; }
    std::string log() const {
        std::ifstream in(dir_ + "/log/error_log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A raw queue (the job's bytes as they are) to the printer's socket.
    bool addRawQueue(const std::string& name, int port) {
        int status = -1;
        run({"lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m",
             "raw"},
            &status);
        return status == 0;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string why_;
};

}  // namespace e2e
