-- At most one row, column LOGOTIPO, of the session's current company.
SELECT logotipo AS "LOGOTIPO" FROM tulmo_fis.empresa WHERE codigo_empresa = tulmo.get_empresa()
