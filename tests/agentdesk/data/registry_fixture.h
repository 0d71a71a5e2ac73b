// Each test gets a registry store of its own in a temporary folder.
#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("AGENTDESK_REGISTRY", storeFile().c_str(), 1); }
  std::filesystem::path storeFile() const { return dir / "registry"; }

  TempDir dir;
};
