#include <unistd.h>

#include <cerrno>
#include <streambuf>

#include "terminal/prompt.h"

namespace pn::terminal {
namespace {

// Unbuffered: reads one byte at a time so that nothing beyond what the
// caller takes is consumed from the descriptor.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    ssize_t n;
    do n = read(fd_, &byte_, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

 private:
  int fd_;
  char byte_ = 0;
};

}  // namespace

FdInputStream::FdInputStream(int fd) : std::istream(new FdBuf(fd)), fd_(fd) {}
FdInputStream::~FdInputStream() { delete rdbuf(); }

}  // namespace pn::terminal
