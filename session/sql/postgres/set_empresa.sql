-- Makes :empresa (a double) the session's current company.
SELECT tulmo.set_empresa(:empresa)
