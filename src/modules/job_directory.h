#pragma once
// The two job-folder dialogs: "MAKE DIRECTORY" makes a folder under data\ and makes it the job,
// "CHANGE DIRECTORY" picks another existing one. The job is the setup's JobName; every
// measurement file of the job lives in data\<JobName>\. Both leave the screen as they found it.
#include <string>
#include <vector>

void MakeDirectoryDialog();
void ChangeDirectoryDialog();

// A job name is one plain DOS name: 1 to 8 characters a DOS name may hold, no dot, no path
// separator, no blank. Lower-case letters are allowed; the job is kept in upper case.
bool IsValidJobName(const std::string& name);
// Why a name is no job folder name ("it holds a '.'"), "" for one that is.
std::string JobNameProblem(const std::string& name);
// The setup's JobName as a text.
std::string JobName();
// The job folder's DOS path, "data\" + JobName.
std::string JobFolder();
// The job folders under data\, in alphabetical order.
std::vector<std::string> ListJobFolders();
// Makes data\ and data\<JobName> when they are missing; false when the folder cannot be had.
bool EnsureJobFolder();
