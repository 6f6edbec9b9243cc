/*
  The catalogue of a book: its author(s), ISBN, year, edition, subject(s)
  and call number, all optional, so that every book stored before keeps
  its rows as they were (the new columns are empty).

  - AUTOR and ASSUNTO compare under WIN_PTBR, which ignores case and
    accents: "jose" finds "JOSÉ". Several authors or subjects are kept in
    one text, separated by "; ".
  - ISBN holds the 13 digits of an ISBN-13 (the server turns an ISBN-10, and
    hyphens or blanks, into them, and refuses a wrong check digit). A
    library keeps one record per title and as many copies of it as it has,
    so an ISBN belongs to one book only: the unique index refuses a second
    book with the ISBN of another, across every desk. Books without an ISBN
    are as many as there are.
  - ANO is the year of publication; EDICAO the edition as printed ("2. ED.
    REV."); CLASSIFICACAO the call number on the spine (CDD or CDU and the
    author's mark).

  LIVRO_PALAVRA is the index of the words of each book's title, authors and
  subjects, kept by the trigger LIVRO_PALAVRAS_AIU whatever writes the book
  (a desk, an import, SQL by hand): the search "Palavra" looks words up in it
  through its index instead of reading every book. A word is a run of
  characters between blanks and punctuation, at most 40 of them kept, stored
  once per book; WIN_PTBR makes "JOSÉ", "José" and "JOSE" one word. Rows go
  with their book (ON DELETE CASCADE). Only the procedure LIVRO_PALAVRAS
  writes it; the roles read it.

  This migration is plain ASCII: the separators beyond it (dashes, curly
  quotes, guillemets) are named by their Windows-1252 codes.
*/

ALTER TABLE LIVRO ADD AUTOR VARCHAR(200) CHARACTER SET WIN1252 COLLATE WIN_PTBR;
ALTER TABLE LIVRO ADD ISBN VARCHAR(13) CHARACTER SET ASCII;
ALTER TABLE LIVRO ADD ANO INTEGER;
ALTER TABLE LIVRO ADD EDICAO VARCHAR(30);
ALTER TABLE LIVRO ADD ASSUNTO VARCHAR(200) CHARACTER SET WIN1252 COLLATE WIN_PTBR;
ALTER TABLE LIVRO ADD CLASSIFICACAO VARCHAR(30);

ALTER TABLE LIVRO ADD CONSTRAINT CK_LIVRO_ISBN CHECK (ISBN SIMILAR TO '[0-9]{13}');
ALTER TABLE LIVRO ADD CONSTRAINT CK_LIVRO_ANO CHECK (ANO BETWEEN 1000 AND 2999);

CREATE UNIQUE INDEX UX_LIVRO_ISBN ON LIVRO (ISBN);
/* An import finds a book without an ISBN by its title (and author). */
CREATE INDEX IX_LIVRO_LIVRO ON LIVRO (LIVRO);

CREATE TABLE LIVRO_PALAVRA (
  IDLIVRO INTEGER NOT NULL,
  PALAVRA VARCHAR(40) CHARACTER SET WIN1252 NOT NULL COLLATE WIN_PTBR,
  CONSTRAINT FK_LIVRO_PALAVRA_LIVRO FOREIGN KEY (IDLIVRO) REFERENCES LIVRO (IDLIVRO)
    ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE INDEX IX_LIVRO_PALAVRA_PALAVRA ON LIVRO_PALAVRA (PALAVRA);

SET TERM ^ ;

/* The words of TEXTO become the rows of the book IDLIVRO, in place of those
   it had. */
CREATE PROCEDURE LIVRO_PALAVRAS (IDLIVRO INTEGER, TEXTO VARCHAR(510) CHARACTER SET WIN1252)
AS
  DECLARE I INTEGER = 1;
  DECLARE N INTEGER;
  DECLARE C VARCHAR(1) CHARACTER SET WIN1252;
  DECLARE W VARCHAR(510) CHARACTER SET WIN1252 = '';
  DECLARE SEPARADORES VARCHAR(60) CHARACTER SET WIN1252;
BEGIN
  /* Blanks and punctuation; then, by their Windows-1252 codes, the curly
     quotes, the dashes, the guillemets, the middle dot and the no-break blank. */
  SEPARADORES = ' ,.;:!?()[]{}"''/\-+*=<>|#@$%&_~^`' || _WIN1252 X'919293949697ABBBB7A0';
  DELETE FROM LIVRO_PALAVRA WHERE IDLIVRO = :IDLIVRO;
  TEXTO = COALESCE(TEXTO, '') || ' ';
  N = CHAR_LENGTH(TEXTO);
  WHILE (I <= N) DO
  BEGIN
    C = SUBSTRING(TEXTO FROM I FOR 1);
    IF (C = ' ' OR POSITION(C IN SEPARADORES) > 0) THEN
    BEGIN
      IF (CHAR_LENGTH(W) > 0) THEN
      BEGIN
        W = SUBSTRING(W FROM 1 FOR 40);
        IF (NOT EXISTS (SELECT 1 FROM LIVRO_PALAVRA P
                        WHERE P.IDLIVRO = :IDLIVRO AND P.PALAVRA = :W)) THEN
          INSERT INTO LIVRO_PALAVRA (IDLIVRO, PALAVRA) VALUES (:IDLIVRO, :W);
      END
      W = '';
    END
    ELSE
      W = W || C;
    I = I + 1;
  END
END^

CREATE TRIGGER LIVRO_PALAVRAS_AIU FOR LIVRO AFTER INSERT OR UPDATE AS
BEGIN
  IF (UPDATING AND NEW.LIVRO IS NOT DISTINCT FROM OLD.LIVRO AND
      NEW.AUTOR IS NOT DISTINCT FROM OLD.AUTOR AND
      NEW.ASSUNTO IS NOT DISTINCT FROM OLD.ASSUNTO) THEN
    EXIT;
  EXECUTE PROCEDURE LIVRO_PALAVRAS (NEW.IDLIVRO,
    NEW.LIVRO || ' ' || COALESCE(NEW.AUTOR, '') || ' ' || COALESCE(NEW.ASSUNTO, ''));
END^

SET TERM ; ^

/* The books stored before this migration get their words. */
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE K INTEGER;
  DECLARE T VARCHAR(510) CHARACTER SET WIN1252;
BEGIN
  FOR SELECT IDLIVRO, LIVRO FROM LIVRO INTO :K, :T DO
    EXECUTE PROCEDURE LIVRO_PALAVRAS (:K, :T);
END^
SET TERM ; ^

GRANT SELECT ON LIVRO_PALAVRA TO BALCAO, ACERVO, "ADMIN";
GRANT SELECT, INSERT, DELETE ON LIVRO_PALAVRA TO PROCEDURE LIVRO_PALAVRAS;
GRANT EXECUTE ON PROCEDURE LIVRO_PALAVRAS TO TRIGGER LIVRO_PALAVRAS_AIU;

/*
  The Z39.50 servers whose catalogues the book form copies records from
  ("Buscar"), asked in the order of their keys; none at first. ADMIN keeps
  them (the form "Catálogos" of "Parâmetros"); everyone reads them. SINTAXE
  is the record syntax asked for: MARC21 or UNIMARC.
*/
CREATE TABLE CATALOGO_REMOTO (
  IDCATALOGO_REMOTO INTEGER NOT NULL,
  NOME VARCHAR(60) NOT NULL,
  HOST VARCHAR(100) CHARACTER SET ASCII NOT NULL,
  PORTA INTEGER DEFAULT 210 NOT NULL,
  BASE VARCHAR(60) CHARACTER SET ASCII NOT NULL,
  SINTAXE VARCHAR(7) CHARACTER SET ASCII DEFAULT 'MARC21' NOT NULL,
  CONSTRAINT PK_CATALOGO_REMOTO PRIMARY KEY (IDCATALOGO_REMOTO),
  CONSTRAINT CK_CATALOGO_REMOTO_PORTA CHECK (PORTA BETWEEN 1 AND 65535),
  CONSTRAINT CK_CATALOGO_REMOTO_SINTAXE CHECK (SINTAXE IN ('MARC21', 'UNIMARC'))
);

CREATE GENERATOR GEN_IDCATALOGO_REMOTO;

GRANT SELECT ON CATALOGO_REMOTO TO BALCAO, ACERVO, "ADMIN";
GRANT INSERT, UPDATE, DELETE ON CATALOGO_REMOTO TO "ADMIN";
GRANT USAGE ON GENERATOR GEN_IDCATALOGO_REMOTO TO "ADMIN";
