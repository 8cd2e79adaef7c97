/* The seven entry points alone, as a library released before the getters exported them. */
void VKT_EndTest(int exitCode) { (void)exitCode; }
void VKT_HandleCommandLineOptions(int argc, char** argv) { (void)argc; (void)argv; }
void VKT_LogError(const char* errorText, const char* additionalText) { (void)errorText; (void)additionalText; }
void VKT_LogResult(int resultCode) { (void)resultCode; }
void VKT_LogString(const char* text) { (void)text; }
void VKT_LogStringDebug(void) {}
void VKT_UpdatePercentage(unsigned char percent) { (void)percent; }
