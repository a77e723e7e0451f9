-- Makes :empresa (a double) the session's current company.
SELECT set_empresa(:empresa)
