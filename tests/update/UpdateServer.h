#pragma once

// The update tests' server (update_server.py) as a child process on
// 127.0.0.1, serving the files of a temporary folder and logging each request
// line; killed by its pid when the object goes.

#include <juce_core/juce_core.h>

#include "support/TempFolder.h"

namespace morvanta::test {

class UpdateServer {
 public:
  enum class Transport { http, httpsSelfSigned };

  explicit UpdateServer(Transport transport = Transport::http) {
    juce::StringArray command{MORVANTA_PYTHON3, MORVANTA_UPDATE_SERVER, "--root", root().getFullPathName(),
                              "--log",          log().getFullPathName()};
    if (transport == Transport::httpsSelfSigned) {
      const auto cert = folder_ / "cert.pem", key = folder_ / "key.pem";
      juce::ChildProcess openssl;
      openssl.start(juce::StringArray{MORVANTA_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                      key.getFullPathName(), "-out", cert.getFullPathName(), "-days", "1", "-subj",
                                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                    0);
      openssl.waitForProcessToFinish(60000);
      command.addArray({"--tls", cert.getFullPathName(), key.getFullPathName()});
    }
    root().createDirectory();
    if (!process_.start(command, juce::ChildProcess::wantStdOut)) return;
    // The first line is the port (read a byte at a time: the read blocks).
    juce::String line;
    char c = 0;
    while (process_.readProcessOutput(&c, 1) == 1 && c != '\n') line += c;
    port_ = line.getIntValue();
  }
  ~UpdateServer() { process_.kill(); }

  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https for the TLS server) followed by `path`.
  juce::String url(const juce::String& path, bool https = false) const {
    return juce::String(https ? "https" : "http") + "://127.0.0.1:" + juce::String(port_) + path;
  }

  juce::File root() const { return folder_ / "root"; }
  void put(const juce::String& name, const juce::MemoryBlock& bytes) const { folder_.write("root/" + name, bytes); }
  void put(const juce::String& name, const juce::String& text) const { folder_.write("root/" + name, text); }

  // The request lines so far ("GET /path?query HTTP/1.1").
  juce::StringArray requests() const {
    juce::StringArray lines;
    lines.addLines(log().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
  }

 private:
  juce::File log() const { return folder_ / "requests.log"; }

  TempFolder folder_;
  juce::ChildProcess process_;
  int port_ = 0;
};

}  // namespace morvanta::test
