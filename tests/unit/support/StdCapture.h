// Captures what the code under test writes to standard output or standard error, by pointing
// the file descriptor at a temporary file for the capture's lifetime. Lines() splits on '\n' so
// tests can assert exact console lines.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class StdCapture {
public:
    explicit StdCapture(int fd = STDOUT_FILENO) : m_fd(fd) {
        std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
        char path[] = "/tmp/tarvex-capture-XXXXXX";
        m_file = mkstemp(path);
        unlink(path);
        m_saved = dup(fd);
        dup2(m_file, fd);
    }
    ~StdCapture() { Stop(); }

    // Restores the descriptor and returns everything written while capturing.
    std::string Stop() {
        if (m_saved >= 0) {
            std::fflush(m_fd == STDOUT_FILENO ? stdout : stderr);
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
            lseek(m_file, 0, SEEK_SET);
            char buf[4096];
            ssize_t n;
            while ((n = read(m_file, buf, sizeof buf)) > 0) m_text.append(buf, size_t(n));
            close(m_file);
        }
        return m_text;
    }

    std::vector<std::string> Lines() {
        Stop();
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < m_text.size()) {
            size_t end = m_text.find('\n', start);
            if (end == std::string::npos) end = m_text.size();
            lines.push_back(m_text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    int m_fd;
    int m_file = -1;
    int m_saved = -1;
    std::string m_text;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// A fresh temporary directory, removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        char path[] = "/tmp/tarvex-test-XXXXXX";
        m_path = mkdtemp(path);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
