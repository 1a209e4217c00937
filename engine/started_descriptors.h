#pragma once
// The descriptors the process was started with (standard output, or a `3>file` of the shell's):
// a path that names one of them, such as /dev/stdout, means that descriptor. One the program
// opened itself is not the user's to name.

// Notes which descriptors are open now; called first thing in main, before anything is opened.
void noteStartedDescriptors();
// Whether fd was open when noteStartedDescriptors ran.
bool startedWithDescriptor(int fd);
