// An in-memory RFB connection to a FileTransferResponder: what the client sends is answered at
// once, and the answers wait in the client's input until its protocol thread reads them. Tests
// may also push reply bytes of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "testing/FileTransferResponder.h"
#include "viewer/core/InputStream.h"
#include "viewer/core/OutputStream.h"

namespace testing_support {

class FileTransferPipe {
 public:
  explicit FileTransferPipe(FileTransferResponder* responder) : m_responder(responder) {}

  InputStream* clientInput() { return &m_input; }
  OutputStream* clientOutput() { return &m_output; }

  // Bytes for the client to read, as if the server had sent them.
  void push(const std::string& bytes);
  // Ends the client's input: its reader gets an EOFException once what is queued has been read.
  void close();
  // Requests are passed on only while this is on; off, they are kept (takeHeld()).
  void setAnswering(bool on);
  // Answers only the next n requests, then holds what follows (a connection cut mid-transfer).
  void setAnswerLimit(int requests);
  // The answer to the n-th request from now (1 = the next) is replaced by a "last request
  // failed" reply with this message.
  void setFailureAt(int request, const std::string& message);
  // The same with any bytes in place of the answer: a server that says something else.
  void setReplacementAt(int request, const std::string& bytes);
  // The requests held back so far, taken out of the pipe.
  std::string takeHeld();
  bool malformedRequestSeen();
  // Each answer reaches the client this long after its request (a network's round trip).
  void setRoundTrip(std::chrono::microseconds roundTrip);

 private:
  class Input : public InputStream {
   public:
    explicit Input(FileTransferPipe* pipe) : m_pipe(pipe) {}
    size_t read(void* buffer, size_t size) override;

   private:
    FileTransferPipe* m_pipe;
  };
  class Output : public OutputStream {
   public:
    explicit Output(FileTransferPipe* pipe) : m_pipe(pipe) {}
    size_t write(const void* buffer, size_t size) override;
    void flush() override;

   private:
    FileTransferPipe* m_pipe;
  };

  FileTransferResponder* m_responder;
  Input m_input{this};
  Output m_output{this};
  std::mutex m_lock;
  std::condition_variable m_readable;
  std::string m_toClient;
  std::chrono::microseconds m_roundTrip{0};
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_delayed;
  std::string m_toServer;
  bool m_closed = false;
  bool m_answering = true;
  int m_answerLimit = -1;
  int m_failAt = 0;
  std::string m_replacement;
  bool m_malformed = false;
};

}  // namespace testing_support
