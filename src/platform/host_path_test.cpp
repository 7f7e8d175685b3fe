// Host paths: joining a name, the directory a path is in, and its last name.
#include "platform/host_path.h"

#include <gtest/gtest.h>

namespace {

TEST(HostPath, Parts) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* sibling;  // of "RA1.TMP"
  };
  const Case cases[] = {
      {"/c/ra/RA1.LOG", "/c/ra", "RA1.LOG", "/c/ra/RA1.TMP"},
      {"/RA1.LOG", "/", "RA1.LOG", "/RA1.TMP"},
      {"RA1.LOG", ".", "RA1.LOG", "RA1.TMP"},
      {"logs//RA1.LOG", "logs", "RA1.LOG", "logs//RA1.TMP"},
      {"/c/ra/", "/c/ra", "", "/c/ra/RA1.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HostPath path(c.path);
    EXPECT_EQ(path.Directory().text, c.directory);
    EXPECT_EQ(path.Name(), c.name);
    EXPECT_EQ(path.Sibling("RA1.TMP").text, c.sibling);
  }
  EXPECT_EQ(HostPath("/c").Join("ra").text, "/c/ra");
  EXPECT_EQ(HostPath("/c/").Join("ra").text, "/c/ra");
  EXPECT_EQ(HostPath("").Join("ra").text, "ra");
}

}  // namespace
