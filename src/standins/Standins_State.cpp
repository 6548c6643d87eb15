// The stand-ins keep no process-wide state: their reset has nothing to put back.
void Standins_ResetState() {}
