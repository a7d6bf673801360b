// A fetch manager that lists each job it is given and starts no worker, so
// a test can read the request values a job was made from. The jobs are
// deleted with the manager. Only for test binaries that link network/.
#pragma once

#include <vector>

#include "network/fetchmanager.h"

class CListingFetchManager : public CFetchManager {
 public:
  std::vector<CFetchJob*> Started;
  ~CListingFetchManager() override {
    for (CFetchJob* job : Started) RemoveJob(job);
  }

 protected:
  BOOL StartWorker(CFetchJob* job) override {
    Started.push_back(job);
    return TRUE;
  }
};
